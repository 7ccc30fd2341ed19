#pragma once
// The one-time install report to the statistics host.
#include <string>

// Sends the report when SetupType.ini in appFolder asks for one and none was sent
// yet, then marks it as sent. Blocks for the request's bounded time at most.
void SendInstallReport(const std::string& appFolder);
