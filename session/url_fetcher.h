#pragma once
// How an update run asks for a URL. The answers come back later, on the run's
// thread, as the run's download notifications.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "download/body_sink.h"
#include "download/body_sources.h"

class UrlFetcher {
public:
    virtual ~UrlFetcher() = default;

    // Run's thread, non-blocking: starts fetching url and returns at once.
    // expectedSize is the body's size as the manifest gives it, 0 when unknown.
    // expectedSha256, when not empty, is the hash the body must have: a body that
    // differs is a broken download, never delivered. sink, when given, receives
    // the body as it arrives, and the finished notification then lends none.
    // sizeLimit, when given, is the largest body the run accepts: a larger one is
    // refused as a failed download. sources, when not empty, are where the body
    // is fetched instead of url, which stays the name the run knows it by.
    virtual void DownloadFile(const std::string& url, uint64_t expectedSize,
                              const std::string& expectedSha256, std::shared_ptr<BodySink> sink,
                              std::optional<uint64_t> sizeLimit, const BodySources& sources) = 0;

    // Run's thread, non-blocking: every download requested so far is dropped. No
    // notification of them follows, and their sinks are released as their fetches
    // end.
    virtual void CancelDownloads() = 0;
};
