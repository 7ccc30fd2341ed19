#pragma once
// How an update run asks for a URL. The answers come back later, on the run's
// thread, as the run's download notifications.
#include <string>

class UrlFetcher {
public:
    virtual ~UrlFetcher() = default;

    // Run's thread, non-blocking: starts fetching url and returns at once.
    virtual void DownloadFile(const std::string& url) = 0;
};
