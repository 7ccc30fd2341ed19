#pragma once
// Where one download's body may be fetched when not only at the URL the owner
// knows it by: the same bytes at several addresses of several origins. The
// worker tries them in order and the owner hears of one download.
#include <string>
#include <vector>

struct BodySource {
    std::string url;
    // The bytes at url never change (the address names their hash): a cache on
    // the way may answer with what it holds, and is not asked to revalidate.
    bool immutable = false;
};

struct BodySources {
    // Origin by origin, the addresses each has the body at. At one origin a 404
    // moves on to its next address; any other failure (no connection, a time-out,
    // another status, a body that broke off or failed its hash through every
    // retry) to the first address of the next origin. Empty: the download's own
    // URL alone.
    std::vector<std::vector<BodySource>> origins;
    // The owner turns to another origin itself once all of these fail: none of
    // them is waited on long for a connection.
    bool moreOriginsAfter = false;
};
