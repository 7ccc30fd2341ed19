#include "session/incoming_file.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/directory.h"
#include "platform/tick_count.h"
#include "release/chunk_index_bounds.h"
#include "release/delta_plan.h"
#include "release/file_suffixes.h"
#include "release/held_chunks.h"
#include "release/item_name.h"
#include "session/kept_content.h"

namespace {

constexpr unsigned kProgramFileMode = 0755;
constexpr unsigned kDataFileMode = 0644;

constexpr std::string_view kElfMagic = "\177ELF";
constexpr std::string_view kScriptMagic = "#!";
constexpr size_t kContentStartSize = kElfMagic.size();
constexpr size_t kPlainPieceSize = 64 * 1024;

// The lobby and the updater arrive as downloads like any other file; a new file
// that starts like a program must stay runnable.
bool StartsLikeAProgram(std::string_view start) {
    return start.starts_with(kElfMagic) || start.starts_with(kScriptMagic);
}

// target + the tick count as a signed 32-bit number + ".del"; past 2^31 ms of
// uptime the number carries a minus sign.
std::string SetAsideName(const std::string& target) {
    long tick = static_cast<int32_t>(platform::GetTickCount());
    return target + std::to_string(tick) + std::string(kSetAsideSuffix);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

IncomingFile::IncomingFile(const std::string& targetPath, std::string expectedSha256,
                           std::optional<ChunkIndexSource> chunkIndex,
                           std::optional<PartialRecord> kept)
    : m_target(ToLocalPath(targetPath)),
      m_compressed(IsCompressedTarget(m_target)),
      m_expectedSha256(std::move(expectedSha256)),
      m_chunkIndex(std::move(chunkIndex)),
      m_kept(std::move(kept)) {
    // Only an index vouched for as the payload is can stand in for the payload.
    if (m_chunkIndex && !m_expectedSha256.empty() && m_chunkIndex->sha256.empty())
        m_chunkIndex.reset();
    if (!m_compressed) return;
    m_target = InstalledNameOf(m_target);
    m_inflater = std::make_unique<PayloadInflater>(
        [this](const uint8_t* data, size_t size) { return WriteContent(data, size); });
}

IncomingFile::~IncomingFile() {
    m_keeper.reset();
    // A file still open holds content this run did not finish: what reached
    // the disk of it is recorded for the next run.
    if (!m_kept || !m_replacement || m_replacement->FlushWritten()) return;
    SaveKeptRecord(m_replacement->Written());
}

PartialBodySink* IncomingFile::Partial() { return m_chunkIndex ? this : nullptr; }

std::optional<HeldBody> IncomingFile::Held() {
    // A chunked payload goes on by its chunks in place (see PlanRanges);
    // compressed content cannot tell where in the payload it ends.
    if (!m_kept || m_chunkIndex || m_compressed || m_kept->durable == 0 ||
        (m_kept->length != 0 && m_kept->durable >= m_kept->length))
        return std::nullopt;
    std::optional<KeptBytes> kept =
        ReadKeptBytes(PartialContentPath(m_target), m_kept->durable, kContentStartSize);
    if (!kept) return std::nullopt;
    m_keepLength = m_kept->durable;
    m_resumed = true;
    m_digest = kept->digest;
    m_contentStart = kept->start;
    return HeldBody{m_keepLength, m_kept->length, m_kept->etag, m_kept->lastModified, kept->digest};
}

void IncomingFile::Answered(const std::string& etag, const std::string& lastModified,
                            uint64_t length) {
    if (!m_kept) return;
    m_kept->etag = etag;
    m_kept->lastModified = lastModified;
    m_kept->length = length;
    // Recorded before the answer's first byte is written: a count must never
    // stand for bytes of another answer.
    SaveKeptRecord(m_keepLength);
}

std::vector<BodySource> IncomingFile::IndexPlaces() const {
    std::vector<BodySource> places;
    if (!m_chunkIndex->byHashUrl.empty()) places.push_back({m_chunkIndex->byHashUrl, true});
    places.push_back({m_chunkIndex->url, false});
    return places;
}

std::optional<std::vector<ByteRange>> IncomingFile::PlanRanges(
    const uint8_t* index, size_t size, const std::function<bool()>& stopped) {
    if (!m_chunkIndex ||
        (!m_chunkIndex->sha256.empty() && Sha256Hex(index, size) != m_chunkIndex->sha256))
        return std::nullopt;
    std::optional<ChunkIndex> chunks = DecodeChunkIndex(index, size);
    if (!chunks || !IndexFitsPayload(*chunks, {m_compressed, m_chunkIndex->payloadSize}))
        return std::nullopt;
    HeldChunks held;
    std::vector<std::string> heldPaths;
    // A download that goes on from kept content may have no installed file.
    if (!m_kept || platform::PathExists(m_target)) {
        std::optional<HeldChunks> installed = ChunksOfInstalledFile(m_target, stopped);
        if (!installed) return std::nullopt;
        held = std::move(*installed);
        heldPaths.push_back(m_target);
    }
    // The chunks the kept content holds in place need no writing; the content
    // goes on after them, and they may stand in for later chunks too.
    AssemblyStart start;
    if (m_kept && m_kept->durable > 0) {
        const std::string keptPath = PartialContentPath(m_target);
        start = ChunksInPlace(keptPath, m_kept->durable, *chunks, held,
                              static_cast<uint32_t>(heldPaths.size()), stopped);
        heldPaths.push_back(keptPath);
        m_contentStart =
            FirstBytesOf(keptPath, std::min<uint64_t>(start.written, kContentStartSize));
    }
    m_keepLength = start.written;
    m_resumed = start.chunks > 0;
    DeltaPlan plan = PlanDelta(*chunks, [&](const ChunkHash& hash) { return held.contains(hash); });
    std::vector<ByteRange> ranges = plan.ranges;
    m_assembly = std::make_unique<DeltaAssembly>(
        std::move(*chunks), std::move(plan), std::move(held), std::move(heldPaths), m_compressed,
        [this](const uint8_t* data, size_t length) { return WriteContent(data, length); },
        std::move(start));
    return ranges;
}

bool IncomingFile::FinishRanges() {
    m_madeFromRanges = m_assembly && m_assembly->Finish() && !Failed();
    m_assembly.reset();
    return m_madeFromRanges;
}

std::error_code IncomingFile::Append(const uint8_t* data, size_t size) {
    if (m_assembly)
        return m_assembly->Add(data, size) ? std::error_code()
                                           : std::make_error_code(std::errc::illegal_byte_sequence);
    if (!m_expectedSha256.empty()) m_digest.Add(data, size);
    if (Failed()) return {};
    if (!m_compressed && m_plainPiece.empty() && size >= kPlainPieceSize) {
        WriteContent(data, size);
    } else if (!m_compressed) {
        m_plainPiece.insert(m_plainPiece.end(), data, data + size);
        if (m_plainPiece.size() >= kPlainPieceSize) WritePlainPiece();
    } else if (!m_inflater->Add(data, size) && !Failed()) {
        Fail(WriteOutcome::Kind::Corrupt, {});
    }
    return {};
}

std::error_code IncomingFile::Restart() {
    m_keeper.reset();
    m_assembly.reset();
    m_madeFromRanges = false;
    m_digest.Reset();
    if (m_inflater) m_inflater->Restart();
    m_plainPiece.clear();
    m_replacement.reset();
    m_contentStart.clear();
    m_outcome = WriteOutcome();
    m_keepLength = 0;
    m_resumed = false;
    // Plain content goes on by its bytes: once they give way, no record may
    // still count them, lest they be joined to another version's. Chunked
    // content is checked chunk by chunk and stays on record until the body that
    // replaces it comes.
    if (m_kept && !m_chunkIndex && !m_compressed) SaveKeptRecord(0);
    return {};
}

void IncomingFile::Finish() {
    if (Failed()) return;
    if (!m_madeFromRanges) {
        if (m_compressed && !m_inflater->Finish()) {
            if (!Failed()) Fail(WriteOutcome::Kind::Corrupt, {});
            return;
        }
        if (!m_plainPiece.empty() && !WritePlainPiece()) return;
    }
    // Content that never brought a byte is still a file, an empty one.
    if (!m_replacement && !Open()) return;
    // Nothing more is written: the content's record stands as it is until the
    // content is installed.
    m_keeper.reset();
    // A file that replaces another keeps its permissions; a new one gets them
    // from what it holds.
    const platform::ErrorOr<unsigned> replacedMode = platform::FilePermissions(m_target);
    std::error_code error;
    if (replacedMode)
        error = m_replacement->SetPermissions(*replacedMode);
    else if (StartsLikeAProgram(m_contentStart))
        error = m_replacement->SetPermissionsForNewFile(kProgramFileMode);
    if (error) return Fail(WriteOutcome::Kind::WriteFailed, error);
    m_finished = true;
}

bool IncomingFile::MakeDurable() {
    if (Failed() || !m_finished) return false;
    if (m_durable) return true;
    if (const std::error_code error = m_replacement->Flush()) {
        Fail(WriteOutcome::Kind::WriteFailed, error);
        return false;
    }
    m_durable = true;
    return true;
}

void IncomingFile::MakeDurableTogether(const std::vector<IncomingFile*>& files) {
    std::vector<IncomingFile*> waiting;
    std::set<std::string> folders;
    for (IncomingFile* file : files) {
        if (file->Failed() || !file->m_finished || file->m_durable) continue;
        waiting.push_back(file);
        // The temporary file lies beside the target.
        const std::string folder = FolderOf(file->m_target);
        folders.insert(folder.empty() ? "." : folder);
    }
    if (waiting.empty()) return;
    const std::error_code flushFailure = platform::FlushFileSystems(folders);
    for (IncomingFile* file : waiting) {
        const std::error_code error =
            flushFailure ? flushFailure : file->m_replacement->CloseFlushed();
        if (error)
            file->Fail(WriteOutcome::Kind::WriteFailed, error);
        else
            file->m_durable = true;
    }
}

const Sha256Digest* IncomingFile::BodyDigest() const {
    // Bytes taken as ranges go to the assembly, past the digest.
    return m_expectedSha256.empty() || m_assembly ? nullptr : &m_digest;
}

bool IncomingFile::MatchesExpectedHash() const {
    return m_madeFromRanges || m_expectedSha256.empty() || m_digest.Hex() == m_expectedSha256;
}

WriteOutcome IncomingFile::Install(const std::string& executableBaseName) {
    if (Failed()) return m_outcome;
    if (!m_finished) {
        Fail(WriteOutcome::Kind::CannotOpen,
             std::make_error_code(std::errc::operation_not_permitted));
        return m_outcome;
    }
    if (!MakeDurable()) return m_outcome;
    // A folder where the release has a file is the player's, not ours to move
    // aside with everything in it: the file cannot be installed.
    if (platform::IsDirectory(m_target)) {
        Fail(WriteOutcome::Kind::CannotOpen, std::make_error_code(std::errc::is_a_directory));
        return m_outcome;
    }
    std::optional<std::string> setAside;
    if (platform::IsFileInUse(m_target)) {
        setAside = SetAsideName(m_target);
        // Only the file's own name tells: a program folder whose path holds the
        // program's name must not make every set-aside a self-update.
        m_outcome.selfUpdated =
            m_compressed && FileNameOf(*setAside).find(executableBaseName) != std::string::npos;
    }
    if (const std::error_code error = m_replacement->Commit(setAside)) {
        Fail(WriteOutcome::Kind::CannotOpen, error);
    } else if (m_kept) {
        platform::RemoveFile(PartialRecordPath(m_target));
        m_kept.reset();
    }
    m_finished = false;
    m_durable = false;
    return m_outcome;
}

bool IncomingFile::WritePlainPiece() {
    const bool written = WriteContent(m_plainPiece.data(), m_plainPiece.size());
    m_plainPiece.clear();
    return written;
}

bool IncomingFile::WriteContent(const uint8_t* data, size_t size) {
    if (!m_replacement && !Open()) return false;
    if (m_contentStart.size() < kContentStartSize)
        m_contentStart.append(reinterpret_cast<const char*>(data),
                              std::min(size, kContentStartSize - m_contentStart.size()));
    if (const std::error_code error = m_replacement->Write(data, size)) {
        Fail(WriteOutcome::Kind::WriteFailed, error);
        return false;
    }
    if (m_keeper) m_keeper->Wrote(m_replacement->Written());
    return true;
}

// The new content goes to a temporary file beside the target and takes the
// target's name in one rename once it is on the disk, so the target is always
// its old or its new self.
bool IncomingFile::Open() {
    // A folder that cannot be made shows as a target that cannot be opened.
    if (const std::string folder = FolderOf(m_target); !folder.empty()) CreateDirectoryTree(folder);
    platform::ErrorOr<platform::FileReplacement> replacement =
        m_kept ? platform::FileReplacement::Continue(m_target, PartialContentPath(m_target),
                                                     m_keepLength, kDataFileMode)
               : platform::FileReplacement::Create(m_target, kDataFileMode);
    if (!replacement) {
        Fail(WriteOutcome::Kind::CannotOpen, replacement.error());
        return false;
    }
    m_replacement = std::move(*replacement);
    if (!m_kept) return true;
    // The keeper works on a copy: the record's other fields stay as they are
    // while the file is open.
    const platform::FileReplacement* content = &*m_replacement;
    m_keeper = std::make_unique<PartialKeeper>(
        [content] { return content->FlushWritten(); },
        [record = *m_kept, path = PartialRecordPath(m_target)](uint64_t durable) mutable {
            record.durable = durable;
            record.Save(path);
        },
        m_keepLength);
    return true;
}

void IncomingFile::SaveKeptRecord(uint64_t durable) {
    m_kept->durable = durable;
    m_kept->Save(PartialRecordPath(m_target));
}

void IncomingFile::Fail(WriteOutcome::Kind kind, std::error_code error) {
    m_keeper.reset();
    m_outcome.kind = kind;
    // A damaged payload is no fault of the file it was meant for.
    if (kind != WriteOutcome::Kind::Corrupt) {
        m_outcome.failedFile = m_target;
        m_outcome.errorText = error.message();
    }
    // Whatever was written goes at once, not when the download's worker lets go.
    m_replacement.reset();
    if (!m_kept) return;
    platform::RemoveFile(PartialContentPath(m_target));
    platform::RemoveFile(PartialRecordPath(m_target));
    m_kept.reset();
}
