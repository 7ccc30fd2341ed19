#pragma once
// A downloaded file on its way into the program folder. Its body is written as it
// arrives, inflated first when the target names a compressed payload, into a
// temporary file beside the target, which the disk writes back as it grows;
// MakeDurable (or MakeDurableTogether for a group) puts it on the disk, and
// Install renames it over the target. None of the body is held in memory.
//
// Made on the run's thread; the body's calls come from one download worker, and
// the durability calls and Install from the run's thread after the finished
// notification, which orders them. An incoming file dropped before its Install
// leaves nothing behind, and the target keeps its old content whatever fails;
// only a large file's content, kept across runs, stays (see partial_record.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/partial_body_sink.h"
#include "platform/file_replacement.h"
#include "release/compressed_payload.h"
#include "release/delta_assembly.h"
#include "session/file_installation.h"
#include "session/partial_keeper.h"
#include "session/partial_record.h"
#include "signing/sha256_digest.h"

// Where a payload's chunk index is, for a file whose installed version may
// supply most of the new content.
struct ChunkIndexSource {
    std::string url;
    // The index's SHA-256 as the manifest lists it, else empty.
    std::string sha256;
    // The payload's size as the manifest lists it, else 0: what the index may
    // make is bounded by it.
    uint64_t payloadSize = 0;
    // The index's address by its hash, asked before url; empty when it has none.
    std::string byHashUrl;
};

class IncomingFile : public PartialBodySink {
public:
    // A chunk index needs no more room than this: 40 bytes per chunk of at least
    // 16 KiB make 10 MiB for 4 GiB of content.
    static constexpr uint64_t kChunkIndexSizeLimit = uint64_t{32} << 20;

    // targetPath: the item's full path, with "\" or "/" as separators; a ".zlib"
    // target is inflated and installed under the path without that suffix.
    // expectedSha256: the payload's hash as the manifest lists it, else empty.
    // chunkIndex: the payload's chunk index, when the new content may be made
    // from the installed file's chunks (or those of the content kept below) and
    // the chunks fetched; a payload whose hash is expected must come with the
    // index's hash for that.
    // kept: the content is gathered beside the target under a name of its own
    // and outlives the run, recorded as kept names it, for a later run to go on
    // from; with a durable count, an earlier run kept that much of it, which
    // this download goes on from where it can: by a range for a plain payload
    // fetched whole, by its chunks in place for one made from ranges. Compressed
    // content goes on only by its chunks.
    explicit IncomingFile(const std::string& targetPath, std::string expectedSha256 = {},
                          std::optional<ChunkIndexSource> chunkIndex = std::nullopt,
                          std::optional<PartialRecord> kept = std::nullopt);
    // Content kept across runs and not installed stays, its bytes on the disk
    // recorded.
    ~IncomingFile() override;
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    // Failures to write or inflate are the installation's, not the download's:
    // they are kept for Install, and the body's later bytes are passed over.
    // While ranges arrive, a chunk that does not check out fails the ranges.
    std::error_code Append(const uint8_t* data, size_t size) override;
    // Also drops what ranges made: the body then comes whole.
    std::error_code Restart() override;
    void Finish() override;
    PartialBodySink* Partial() override;
    std::optional<HeldBody> Held() override;
    void Answered(const std::string& etag, const std::string& lastModified,
                  uint64_t length) override;
    const Sha256Digest* BodyDigest() const override;

    std::vector<BodySource> IndexPlaces() const override;
    uint64_t IndexSizeLimit() const override { return kChunkIndexSizeLimit; }
    std::optional<std::vector<ByteRange>> PlanRanges(const uint8_t* index, size_t size,
                                                     const std::function<bool()>& stopped) override;
    bool FinishRanges() override;

    // Whether the payload received has the hash it was expected to have; true when
    // none was, and when the content was made from ranges and checked against an
    // index of the hash expected.
    bool MatchesExpectedHash() const;
    // Whether the content was made from ranges rather than the whole payload.
    bool MadeFromRanges() const { return m_madeFromRanges; }
    // Whether the download went on from content an earlier run kept.
    bool Resumed() const { return m_resumed; }
    // How much of the content an earlier run kept, that this one went on from.
    uint64_t ResumedFrom() const { return m_resumed ? m_keepLength : 0; }

    // Waits until the finished content is on the disk; false, with the failure
    // kept for Install, when it cannot be put there.
    bool MakeDurable();
    // The same for several files at once: every file system holding them is
    // flushed once, which costs one flush of the disk where MakeDurable would
    // cost one per file, and each file is then closed, which reports what failed
    // to be written of it. A file that cannot be put on the disk keeps its
    // failure for Install.
    static void MakeDurableTogether(const std::vector<IncomingFile*>& files);

    // Puts the finished content on the disk, unless MakeDurable did, and then
    // under the target's name. A target in use elsewhere
    // (open, mapped, or a running program) is first kept under target + tick
    // count + ".del". A file that replaces another takes over its permission bits;
    // a new file is executable when its content starts like a program (an ELF
    // header or "#!"). executableBaseName is the running program's file name
    // without extension.
    WriteOutcome Install(const std::string& executableBaseName);

    // Where the content is installed: "/" separators, without ".zlib".
    const std::string& TargetPath() const { return m_target; }

private:
    bool WriteContent(const uint8_t* data, size_t size);
    bool WritePlainPiece();
    bool Open();
    // The kept content's record, saved now with durable bytes.
    void SaveKeptRecord(uint64_t durable);
    void Fail(WriteOutcome::Kind kind, std::error_code error);
    bool Failed() const { return m_outcome.kind != WriteOutcome::Kind::Written; }

    std::string m_target;
    bool m_compressed = false;
    std::string m_expectedSha256;
    std::optional<ChunkIndexSource> m_chunkIndex;
    // While ranges arrive: what makes the content of them.
    std::unique_ptr<DeltaAssembly> m_assembly;
    bool m_madeFromRanges = false;
    Sha256Digest m_digest;
    std::unique_ptr<PayloadInflater> m_inflater;
    std::optional<platform::FileReplacement> m_replacement;
    // Plain content gathered for one write: the body arrives in small reads, and
    // every write costs a system call.
    std::vector<uint8_t> m_plainPiece;
    // The content's first bytes, which tell whether a new file is a program.
    std::string m_contentStart;
    bool m_finished = false;
    bool m_durable = false;
    WriteOutcome m_outcome;
    // What names the content kept across runs; none for content that goes with
    // the run.
    std::optional<PartialRecord> m_kept;
    // The bytes of the kept content that the file keeps when it opens: where
    // this download goes on from.
    uint64_t m_keepLength = 0;
    bool m_resumed = false;
    // Records the kept content's durable bytes while the file is open.
    std::unique_ptr<PartialKeeper> m_keeper;
};
