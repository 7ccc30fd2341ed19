#pragma once
// Where a download's body goes as it arrives, when its owner wants it somewhere
// other than memory. The owner makes it and hands it to DownloadFile; from then on
// only the download's worker calls it, until the finished notification, after
// which the owner may use what it gathered. A download that fails never finishes
// its sink.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "download/held_body.h"
#include "signing/sha256_digest.h"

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

    // Asked before the body's first request: the body's first bytes, when the
    // sink kept them from an earlier run (see held_body.h). The sink then goes
    // on from them, unless Restart comes first. May take a while: the sink may
    // read what it holds.
    virtual std::optional<HeldBody> Held() { return std::nullopt; }
    // The bytes that follow are a new answer's, named by its ETag and
    // Last-Modified (each empty when absent), of a body of length bytes (0 when
    // unknown). Not called when an answer goes on from where earlier bytes of
    // the same version end.
    virtual void Answered(const std::string& /*etag*/, const std::string& /*lastModified*/,
                          uint64_t /*length*/) {}
    // The SHA-256 of the body appended since its first byte (held bytes
    // included), when the sink keeps one to check the body itself; the
    // download then checks it too instead of hashing every byte again. None
    // when the sink keeps no such digest.
    virtual const Sha256Digest* BodyDigest() const { return nullptr; }
};
