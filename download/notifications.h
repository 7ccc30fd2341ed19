#pragma once
// What a download worker tells its owner window, and the payloads it lends for
// the duration of one synchronous send. Every pointer stays valid only until the
// notification returns. Byte counts are signed 64-bit, not 32: a game archive of
// 2 GiB or more must arrive whole, and 2^63 - 1 is the most any length holds.
#include <cstdint>
#include <string>

#include "download/transfer_report.h"

enum class DownloadMessage {
    CheckTime,      // payload DownFileTimeParam; the result decides whether the download goes on
    DownFinished,   // payload DownFinishedParam
    Progress,       // payload ProgressParam
    Error,          // payload DownErrorParam
};

struct DownFileTimeParam {
    const std::string* url;
    const std::string* lastModified;  // empty when the response has no Last-Modified header
};

struct DownFinishedParam {
    const std::string* url;
    // size bytes of body followed by 8 zero bytes; null when the body went to the
    // sink its download was given.
    const uint8_t* data;
    int64_t size;
    // What the worker saw of the transfer; none when no worker made it.
    const TransferReport* report = nullptr;
};

struct DownErrorParam {
    const std::string* url;
    const TransferReport* report = nullptr;
};

struct ProgressParam {
    const std::string* url;
    int64_t received;
    int64_t total;  // 0 when the length is unknown
};
