#include "tools/publish/publisher.h"

#include <chrono>
#include <ctime>
#include <numeric>
#include <set>

#include "platform/folder_lock.h"
#include "release/by_hash.h"
#include "signing/minisign_signer.h"
#include "tools/publish/by_hash_payloads.h"
#include "tools/publish/chunk_index_file.h"
#include "tools/publish/content_version.h"
#include "tools/publish/folder_sync.h"
#include "tools/publish/kept_payloads.h"
#include "tools/publish/kept_releases.h"
#include "tools/publish/name_rule.h"
#include "tools/publish/next_serial.h"
#include "tools/publish/parallel_for.h"
#include "tools/publish/payload_writer.h"
#include "tools/publish/progress_meter.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/publish_plan.h"
#include "tools/publish/publish_summary.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher_own_files.h"
#include "tools/publish/release_scan.h"
#include "tools/publish/release_switch.h"
#include "tools/publish/server_folder_check.h"
#include "tools/publish/signing_key_file.h"
#include "tools/publish/stale_payloads.h"
#include "tools/publish/update_estimate.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgramName[] = "veltrin-publish";

// Long enough for a dry run or a small publish that is just ending to let go;
// short enough that an operator who started a second publish by mistake hears of
// it at once rather than after the first one's minutes.
constexpr std::chrono::seconds kServerFolderWait(3);

std::vector<Refusal> CheckStartProgram(const PublishOptions& options,
                                       const std::vector<ReleaseFile>& files) {
    if (auto why = WhyNameCannotBePublished(options.startExe))
        return {{options.startExe, "the start program cannot be published: " + *why}};
    for (const ReleaseFile& file : files)
        if (file.name == options.startExe) return {};
    return {{options.startExe,
             "the release has no start program of that name (choose it with --startexe)"}};
}

uint64_t TotalSize(const std::vector<const ReleaseFile*>& files) {
    return std::accumulate(files.begin(), files.end(), uint64_t{0},
                           [](uint64_t sum, const ReleaseFile* file) { return sum + file->size; });
}

std::vector<std::string> VersionsOf(const std::vector<ReleaseFile>& files, unsigned jobs,
                                    const PublisherConsole& console) {
    std::vector<const ReleaseFile*> all;
    for (const ReleaseFile& file : files) all.push_back(&file);
    ProgressMeter meter(console.err, console.terminal, "reading", files.size(), TotalSize(all));
    std::vector<std::string> versions(files.size());
    ParallelFor(files.size(), jobs, [&](size_t i) {
        versions[i] = ContentVersionOf(files[i].source, [&](uint64_t n) { meter.AddBytes(n); });
        meter.FileDone();
    });
    return versions;
}

struct StagedRelease {
    // The payloads, then the chunk indexes, in the order the switch renames them.
    std::vector<StagedPayload> files;
    UpdateCost update;      // what a player of the previous release fetches
    UpdateCost wholeFiles;  // the same without chunks: every written payload whole
};

// Stages the payload of every new or changed file, and the chunk index of each
// chunked one; fills in their items. A dry run only measures them.
StagedRelease StagePayloads(PublishPlan& plan, const PublishOptions& options,
                            const std::vector<PublishedItem>& previous, unsigned jobs,
                            const PublisherConsole& console) {
    std::vector<PlannedFile*> toWrite;
    std::vector<const ReleaseFile*> sources;
    for (PlannedFile& planned : plan.files)
        if (planned.change != Change::Unchanged) {
            toWrite.push_back(&planned);
            sources.push_back(planned.file);
        }
    ProgressMeter meter(console.err, console.terminal, options.dryRun ? "measuring" : "writing",
                        toWrite.size(), TotalSize(sources));
    std::vector<StagedPayload> staged(toWrite.size());
    std::vector<std::optional<StagedPayload>> indexes(toWrite.size());
    std::vector<UpdateCost> costs(toWrite.size());
    ParallelFor(toWrite.size(), jobs, [&](size_t i) {
        PlannedFile& planned = *toWrite[i];
        const PayloadForm form{options.compression,
                               IsChunked(planned.file->size, options.deltaAbove), options.dryRun};
        staged[i] = StagePayload(planned.file->source, planned.file->size, options.output,
                                 planned.file->name, form, [&](uint64_t n) { meter.AddBytes(n); });
        planned.published = PublishedItem{
            staged[i].name, staged[i].size, planned.version, staged[i].sha256, {}, {}};
        uint64_t indexSize = 0;
        if (staged[i].chunks) {
            const std::string indexName = ChunkIndexName(planned.file->name);
            indexSize = EncodeChunkIndex(*staged[i].chunks).size();
            planned.published->chunkIndex = indexName;
            if (!options.dryRun) {
                indexes[i] = StageChunkIndex(options.output, indexName, *staged[i].chunks);
                planned.published->chunkIndexSha256 = indexes[i]->sha256;
            }
        }
        costs[i] = EstimateUpdate(options.output, PreviousItemOf(previous, planned.file->name),
                                  staged[i], indexSize);
        meter.FileDone();
    });
    StagedRelease release;
    for (size_t i = 0; i < staged.size(); ++i) {
        release.update += costs[i];
        release.wholeFiles += UpdateCost{staged[i].size, 1};
    }
    release.files = std::move(staged);
    for (std::optional<StagedPayload>& index : indexes)
        if (index) release.files.push_back(std::move(*index));
    return release;
}

PublishTally TallyOf(const PublishPlan& plan, const StagedRelease& staged, uint64_t serial,
                     const std::optional<MinisignSecretKey>& key) {
    PublishTally tally;
    tally.updateBytes = staged.update.bytes;
    tally.updateRequests = staged.update.requests;
    tally.wholeUpdateBytes = staged.wholeFiles.bytes;
    for (const StagedPayload& payload : staged.files)
        if (payload.chunks) ++tally.chunkedWritten;
    tally.serial = serial;
    if (key) tally.signingKeyId = KeyIdText(*key);
    tally.listed = plan.files.size();
    tally.withdrawn = plan.withdrawn.size();
    for (const PlannedFile& planned : plan.files) {
        tally.contentBytes += planned.file->size;
        if (planned.published) tally.servedBytes += planned.published->size;
        if (planned.published && !planned.published->chunkIndex.empty()) ++tally.chunked;
        switch (planned.change) {
            case Change::New:
                ++tally.newFiles;
                break;
            case Change::Changed:
                ++tally.changed;
                break;
            case Change::Unchanged:
                ++tally.unchanged;
                continue;
        }
        tally.writtenContentBytes += planned.file->size;
        if (planned.published) tally.writtenServedBytes += planned.published->size;
    }
    return tally;
}

void PrintDryRun(const PublishPlan& plan, const PublishTally& tally, std::ostream& out) {
    for (const PlannedFile& planned : plan.files) {
        if (planned.change == Change::New) out << "new       " << planned.file->name << "\n";
        if (planned.change == Change::Changed) out << "changed   " << planned.file->name << "\n";
    }
    for (const std::string& name : plan.withdrawn) out << "withdrawn " << name << "\n";
    out << DryRunSummary(tally);
}

PublishedManifest ManifestOf(const PublishPlan& plan, const PublishOptions& options,
                             uint64_t serial) {
    PublishedManifest manifest{options.name, options.startExe, serial, {}, true};
    for (const PlannedFile& planned : plan.files) manifest.items.push_back(*planned.published);
    return manifest;
}

// Every payload and chunk index the release lists, each with a file of its bytes.
std::vector<ByHashPayload> ByHashPayloadsOf(const PublishPlan& plan, const StagedRelease& staged,
                                            const fs::path& output) {
    std::vector<ByHashPayload> payloads;
    for (const StagedPayload& payload : staged.files)
        payloads.push_back({payload.sha256, payload.file->Path()});
    for (const PlannedFile& planned : plan.files) {
        if (planned.change != Change::Unchanged) continue;
        const PublishedItem& item = *planned.published;
        payloads.push_back({item.sha256, output / item.name});
        if (!item.chunkIndex.empty())
            payloads.push_back({item.chunkIndexSha256, output / item.chunkIndex});
    }
    return payloads;
}

// Records which releases' by-hash files stay (the new one's and those of the
// releases before it) and, unless told to keep everything, deletes the others.
// Returns the by-hash names that stay.
std::set<std::string> KeepByHashOfLastReleases(const PublishOptions& options,
                                               const PublishedManifest& manifest,
                                               const PublishedManifest& served, PublishTally& tally,
                                               std::ostream& err) {
    const std::optional<KeptReleases> recorded = ReadKeptReleases(options.output);
    // Without the record it is unknown which older manifest names what: all stay.
    if (!recorded)
        err << kProgramName << ": " << (options.output / kKeptReleasesFileName).string()
            << " cannot be read; no by-hash payload is deleted this time\n";
    const KeptReleases kept =
        NextKeptReleases(*HashesServedBy(manifest), HashesServedBy(served),
                         recorded.value_or(KeptReleases{}), options.keepReleases);
    WriteKeptReleases(options.output, kept);
    tally.keptReleases = kept.size();
    if (!options.keepOld && recorded)
        tally.deletedByHash = DeleteUnkeptByHash(options.output, AllHashes(kept));
    return ByHashNamesIn(options.output);
}

// minisign's own form of trusted comment, with the serial for the operator
// who checks a release with "minisign -V".
std::string TrustedComment(uint64_t serial) {
    return "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + kManifestFileName +
           "\thashed\tserial:" + std::to_string(serial);
}

// The key to sign with; none when the release goes unsigned or the key cannot
// sign, which refusals then tells.
std::optional<MinisignSecretKey> SigningKey(const PublishOptions& options,
                                            std::vector<Refusal>& refusals) {
    if (!options.signKey) return std::nullopt;
    auto read = ReadSigningKey(*options.signKey);
    if (auto* key = std::get_if<MinisignSecretKey>(&read)) return *key;
    refusals.push_back({options.signKey->string(), std::get<std::string>(read)});
    return std::nullopt;
}

// The new release's serial; 0 when it cannot have one, which refusals then tells.
uint64_t SerialOf(const PublishOptions& options, const std::optional<PublishedManifest>& served,
                  std::vector<Refusal>& refusals) {
    // A manifest that cannot be read is refused with the server folder.
    if (!served) return 0;
    auto next = NextSerial(served->serial, options.serial);
    if (auto* serial = std::get_if<uint64_t>(&next)) return *serial;
    const std::string subject = options.serial ? "--serial " + std::to_string(*options.serial)
                                               : (options.output / kManifestFileName).string();
    refusals.push_back({subject, std::get<std::string>(next)});
    return 0;
}

int Refuse(const std::vector<Refusal>& refusals, std::ostream& err) {
    for (const Refusal& refusal : refusals)
        err << kProgramName << ": refused " << refusal.subject << ": " << refusal.reason << "\n";
    err << kProgramName << ": nothing was written\n";
    return kRefused;
}

// One publisher at a time in a server folder: two would take the same serial, and
// each one's clean-up would delete the other's new payloads. A dry run holds it
// too, so that it never reads a release halfway through its switch; into a folder
// that is not there yet it has nothing to read and creates nothing.
std::optional<platform::FolderLock> HoldServerFolder(const PublishOptions& options,
                                                     std::vector<Refusal>& refusals) {
    std::error_code error;
    if (options.dryRun && !fs::exists(options.output, error)) return std::nullopt;
    const bool created = fs::create_directories(options.output, error);
    if (error)
        throw std::runtime_error("cannot create " + options.output.string() + ": " +
                                 error.message());
    // A new folder's entry lives in its parent, which the manifest's durability
    // depends on as much as on the folder itself.
    if (created) {
        fs::path folder = fs::absolute(options.output).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();
        SyncFolder(folder.parent_path());
    }
    auto lock = platform::FolderLock::Acquire(options.output, kLockFileName, kServerFolderWait);
    if (lock) return std::move(*lock);
    const std::string reason = lock.error() == std::errc::resource_unavailable_try_again
                                   ? "another veltrin-publish is publishing into it (waited " +
                                         std::to_string(kServerFolderWait.count()) +
                                         " s); publish again once it is done"
                                   : "cannot lock it: " + lock.error().message();
    refusals.push_back({options.output.string(), reason});
    return std::nullopt;
}

// A publish that stopped among its renames left the served release between two
// releases; this one starts from the release it was putting in place.
void CompleteInterruptedPublish(const PublishOptions& options, const PublisherConsole& console) {
    if (options.dryRun) {
        if (HasInterruptedSwitch(options.output))
            console.out << "An interrupted publish awaits completion; the next publish completes "
                           "it first, and what it lists here may differ.\n";
        return;
    }
    if (!CompleteInterruptedSwitch(options.output)) return;
    const std::optional<PublishedManifest> completed = ReadPublishedManifest(options.output);
    console.out << "Completed the interrupted publish of serial "
                << (completed && completed->serial ? std::to_string(*completed->serial) : "?")
                << ".\n";
}

int Publish(const PublishOptions& options, const PublisherConsole& console) {
    ReleaseScan scan = ScanRelease(options.release);
    std::vector<Refusal> refusals = std::move(scan.refusals);
    const std::optional<MinisignSecretKey> key = SigningKey(options, refusals);
    for (Refusal& refusal : CheckStartProgram(options, scan.files)) refusals.push_back(refusal);
    for (Refusal& refusal : CheckServerFolder(options.release, options.output))
        refusals.push_back(refusal);
    if (!refusals.empty()) return Refuse(refusals, console.err);

    const std::optional<platform::FolderLock> lock = HoldServerFolder(options, refusals);
    if (!refusals.empty()) return Refuse(refusals, console.err);
    CompleteInterruptedPublish(options, console);
    const std::optional<PublishedManifest> served = ReadPublishedManifest(options.output);
    if (!served)
        refusals.push_back({(options.output / kManifestFileName).string(),
                            "the published manifest cannot be read"});
    const uint64_t serial = SerialOf(options, served, refusals);
    if (!refusals.empty()) return Refuse(refusals, console.err);

    const unsigned jobs = options.jobs > 0 ? options.jobs : AllCores();
    const std::vector<std::string> versions = VersionsOf(scan.files, jobs, console);
    PublishPlan plan = PlanPublish(scan.files, versions, served->items, options.output,
                                   options.compression, options.deltaAbove);
    ConfirmKeptPayloads(plan, options.output, jobs, console);
    StagedRelease staged = StagePayloads(plan, options, served->items, jobs, console);
    if (options.dryRun) {
        PublishTally tally = TallyOf(plan, staged, serial, key);
        std::error_code error;
        tally.staleSignature = !key && fs::exists(options.output / kSignatureFileName, error);
        PrintDryRun(plan, tally, console.out);
        return kPublished;
    }
    const PublishedManifest manifest = ManifestOf(plan, options, serial);
    ManifestReplacement replacement{ManifestText(manifest), std::nullopt};
    if (key) {
        replacement.signature = MinisignSign(*key, replacement.manifest, TrustedComment(serial));
        if (replacement.signature->empty()) throw std::runtime_error("libsodium cannot sign");
    }
    PublishTally tally = TallyOf(plan, staged, serial, key);
    tally.staleSignature = SwitchRelease(
        options.output, staged.files, ByHashPayloadsOf(plan, staged, options.output), replacement);
    const std::set<std::string> byHash =
        KeepByHashOfLastReleases(options, manifest, *served, tally, console.err);
    if (!options.keepOld) {
        std::set<std::string> listed = byHash;
        for (const PublishedItem& item : manifest.items) {
            listed.insert(item.name);
            if (!item.chunkIndex.empty()) listed.insert(item.chunkIndex);
        }
        tally.deletedPayloads = DeleteUnlisted(options.output, listed);
    }
    console.out << PublishSummary(tally);
    return kPublished;
}

}  // namespace

int RunPublisher(const std::vector<std::string>& arguments, const PublisherConsole& console) {
    const auto parsed = ParsePublishOptions(arguments);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        console.out << PublishHelpText();
        return kPublished;
    }
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        console.err << kProgramName << ": " << usage->message << " (see --help)\n";
        return kRefused;
    }
    try {
        return Publish(std::get<PublishOptions>(parsed), console);
    } catch (const std::exception& error) {
        console.err << kProgramName << ": " << error.what() << "\n";
        return kFailedWhileWriting;
    }
}
