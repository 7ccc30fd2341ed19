#pragma once
// One run against a fault of the table, checked as every transport must meet it:
// the run ends within the bounded time-outs, installs and records nothing wrong,
// ends as the fault says, its support log names the file and the cause, and a
// following run against a healthy server brings the folder to the release.
#include <chrono>
#include <initializer_list>
#include <string>

#include "tests/faults/network_fault_cases.h"
#include "tests/faults/whole_run.h"

inline constexpr std::chrono::seconds kRunBound{60};
// What the player is told of a download that broke off.
inline constexpr char kBrokenDownload[] = "下载更新出错，请检查网络然后重试";

// What the player is told of an item that broke off: its file is named when its
// hash was held to, as it is when fetched by hash.
std::string BrokenDownloadOf(const std::string& item, PayloadAddress address);

// Routes the fault to the item's first address on run.server, runs the updater
// into it, expecting it to end as one of endings says (the support log tells
// which), then once more against a healthy server.
void MeetTheFaultThenConverge(WholeRunFixture& run, const NetworkFault& fault,
                              PayloadAddress address, std::initializer_list<Ending> endings);
