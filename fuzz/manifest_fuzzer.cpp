// The manifest step on hostile documents. The input is a manifest, optionally
// followed by a line "#ledger#" and the ledger the program folder holds. The step
// runs against a program folder holding a few files, so that withdrawn items are
// really deleted; nothing is fetched. Beyond the sanitizers' findings, the target
// checks that nothing outside the program folder was touched and that the queue
// names each file once, inside the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "session/update_run.h"
#include "session/update_server.h"

namespace {

constexpr std::string_view kLedgerSeparator = "\n#ledger#\n";
// Files in the program folder before the step; the seeds' items use these names.
const char* const kInstalledFiles[] = {"a.dat", "b.dat", "old.dat", "sub/c.dat", "data/c.bin"};

class RecordingFetcher : public UrlFetcher {
public:
    void DownloadFile(const std::string& url, uint64_t, const std::string&,
                      std::shared_ptr<BodySink>, std::optional<uint64_t>,
                      const BodySources& bodySources) override {
        requested.push_back(url);
        for (const auto& origin : bodySources.origins)
            for (const BodySource& place : origin) sources.push_back(place.url);
    }
    void CancelDownloads() override {}
    std::vector<std::string> requested;
    // Every address a file was to be fetched from besides its URL.
    std::vector<std::string> sources;
};

class RecordingHost : public RunHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Repaint() override {}
    void RequestAttention() override {}
    void EndRun() override { ended = true; }
    // A grouped ledger save waits for the run's end instead, which saves it anyway.
    void CallAfter(std::chrono::milliseconds, std::function<void()>) override {}

    std::vector<std::string> messages;
    bool ended = false;
};

bool HasParentSegment(const std::string& path) {
    return path.find("/../") != std::string::npos || path.ends_with("/..");
}

void CheckQueue(const UpdateRun& run, const RecordingFetcher& fetcher, const std::string& folder) {
    const std::string base = FileBaseUrl();
    std::set<std::string> queued;
    for (const std::string& url : run.DownloadQueue()) {
        FUZZ_CHECK(queued.insert(url).second, "a file is queued twice");
        FUZZ_CHECK(run.PendingFiles().count(url) == 1, "a queued file is not pending");
    }
    for (const std::string& url : fetcher.requested) {
        FUZZ_CHECK(url.starts_with(base), "a file is requested from elsewhere");
        FUZZ_CHECK(run.PendingFiles().count(url) == 1, "a requested file is not pending");
        FUZZ_CHECK(!queued.count(url), "a requested file is still queued");
    }
    for (const std::string& url : fetcher.sources)
        FUZZ_CHECK(url.starts_with(base) && !HasParentSegment(url),
                   "a file is to be fetched from elsewhere");
    for (const auto& [url, pending] : run.PendingFiles()) {
        FUZZ_CHECK(url.starts_with(base), "a pending file's URL leaves the server's folder");
        FUZZ_CHECK(
            pending.installPath.starts_with(folder) && !HasParentSegment(pending.installPath),
            "a pending file's target leaves the program folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The server is never reached; a report that slips out must fail at once.
    unsetenv("VELTRIN_UPDATE_SERVER");
    setenv("VELTRIN_STATS_SERVER", "http://127.0.0.1:1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder scratch("veltrin-fuzz-manifest");
    scratch.Empty();
    const std::string outsideFile = scratch.Path() + "outside.dat";
    const std::string folder = scratch.Path() + "program/";
    WriteWholeFile(outsideFile, "not the updater's");
    for (const char* name : kInstalledFiles) WriteWholeFile(folder + name, "installed");

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find(kLedgerSeparator);
    const std::string_view manifest = input.substr(0, split);
    if (split != std::string_view::npos)
        WriteWholeFile(folder + "update.xml",
                       std::string(input.substr(split + kLedgerSeparator.size())));

    RecordingFetcher fetcher;
    RecordingHost host;
    {
        UpdateRun run(fetcher, host, folder);
        run.ProcessManifest(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
        CheckQueue(run, fetcher, folder);
    }
    FUZZ_CHECK(FileExists(outsideFile), "a file beside the program folder was deleted");
    return 0;
}
