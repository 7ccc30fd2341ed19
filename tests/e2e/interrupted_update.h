#pragma once
// An update from an old release to a new one that a kill may cut short at any
// moment, and the checks of what the cut leaves: every file holds exactly its old
// or its new content, and the ledger never names a new version ahead of the file.
// Shared by the kills of the Linux program and of the Windows one under wine.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/installation.h"

struct FileInBothReleases {
    std::optional<std::string> before;  // absent: added by the new release
    std::optional<std::string> after;   // absent: withdrawn by the new release
    bool compressed = false;
};

// The files of both releases, by name as installed (without ".zlib").
using ReleaseChange = std::map<std::string, FileInBothReleases>;

std::string ReleaseBytes(size_t count, char seed);

// Twenty files: changed, unchanged, added and withdrawn ones, plain and
// compressed, in nested folders, two of them large enough to be cut mid-write.
ReleaseChange TwentyFiles();

// The change from one release to the next, each given by served name (a name
// ending in ".zlib" is served compressed).
ReleaseChange ChangeBetween(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);

// The version a release gives a content: its hash, so that equal contents share it.
std::string VersionOf(const std::optional<std::string>& content);

// The old (after false) or the new release, ready to publish; the lobby, already
// current, is part of both.
std::map<std::string, PublishedFile> Release(const ReleaseChange& files, bool after);

// The installation of the old release, as a finished run leaves it, the lobby
// aside; returns the old manifest.
std::string InstallOldRelease(Installation& installation, const ReleaseChange& files);

// What a cut-short run may leave: each file old or new, never torn, and a ledger
// that parses and names no new version ahead of its content.
void ExpectOldOrNew(const Installation& installation, const ReleaseChange& files,
                    const std::string& moment);

// Every file new and the ledger the new manifest.
void ExpectRelease(const Installation& installation, const ReleaseChange& files,
                   const std::string& manifest, const std::string& moment);

// The name of a file whose new content lies whole in its temporary file beside
// it, if one does.
std::optional<std::string> FinishedTemporary(const Installation& installation,
                                             const ReleaseChange& files);

// Temporary files and a working copy of the manifest that a run left behind.
std::vector<std::string> Leftovers(const std::string& folder);

// How many kill moments to try: VELTRIN_KILL_POINTS, else byDefault.
int KillPoints(int byDefault);

// A moment of the run to kill it at: after a number of requests and a delay.
struct KillMoment {
    size_t afterRequests;
    std::chrono::microseconds delay;
    std::string label;
};

// The point-th of points moments, spread over the run of an update that makes
// requests requests: after each request in turn (every few of them when the
// points are fewer than the requests), and at different distances behind it, up
// to past the longest a group of finished files waits, so that kills land while
// several files are in flight and while a group waits to be put in place.
KillMoment KillMomentOf(int point, int points, size_t requests);
