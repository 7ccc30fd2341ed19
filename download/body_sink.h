#pragma once
// Where a download's body goes as it arrives, when its owner wants it somewhere
// other than memory. The owner makes it and hands it to DownloadFile; from then on
// only the download's worker calls it, until the finished notification, after
// which the owner may use what it gathered. A download that fails never finishes
// its sink.
#include <cstddef>
#include <cstdint>
#include <system_error>

class PartialBodySink;

class BodySink {
public:
    virtual ~BodySink() = default;

    // The next bytes of the body. An error breaks the attempt off, as a cut
    // connection would.
    virtual std::error_code Append(const uint8_t* data, size_t size) = 0;
    // Forgets everything appended: the body starts again from its first byte.
    virtual std::error_code Restart() = 0;
    // The body is whole; called once, before the finished notification.
    virtual void Finish() = 0;
    // The same sink when it can take its body as ranges (see partial_body_sink.h);
    // none when it takes it whole only.
    virtual PartialBodySink* Partial() { return nullptr; }
};
