/*
 * Turns one source file into a staged payload, compressed or plain, and hashes the bytes on their
 * way to a temporary file. StagePayload tries compression first where mode and length allow it,
 * and copies the file plainly when that attempt outgrows its limit or was not made. With chunking
 * on, content passes through a ChunkIndexBuilder, which gets one callback for the data and one
 * that tells where the payload stands. Both ways share one progress count, so a file read twice is
 * not reported twice.
 */
#include "tools/publish/payload_writer.h"

#include <optional>

#include "release/file_suffixes.h"
#include "signing/sha256_digest.h"
#include "tools/publish/chunk_index_builder.h"
#include "tools/publish/chunked_reader.h"
#include "tools/publish/payload_encoder.h"
#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

namespace {

// zlib's own default: level 9 saves about a percent more at several times the
// time, and players fetch only the files that changed anyway.
constexpr int kCompressionLevel = 6;

// Inflating costs the player time too; a payload must save at least a tenth.
constexpr uint64_t kWorthwhileNumerator = 9;
constexpr uint64_t kWorthwhileDenominator = 10;

// A name such as a/b.txt gives the folder a below outputFolder, so the staged file lies beside its
// target.
fs::path FolderOf(const fs::path& outputFolder, const std::string& name) {
    return (outputFolder / name).parent_path();
}

// The payload's bytes go to the disk, unless only measured, and into its hash
// on the way.
class HashedStagedFile {
public:
    // When only measuring, m_staged stays null; size and hash still come out, but the
    // StagedPayload carries no file.
    HashedStagedFile(const fs::path& folder, bool measureOnly)
        : m_staged(measureOnly ? nullptr : std::make_unique<StagedFile>(folder)) {}

    void Write(const char* data, size_t length) {
        m_digest.Add(reinterpret_cast<const uint8_t*>(data), length);
        if (m_staged) m_staged->Write(data, length);
    }
    // Call it once, after the last Write: it closes the file and moves it into the result.
    StagedPayload Finish(std::string name, uint64_t size, std::optional<ChunkIndex> chunks) {
        if (m_staged) m_staged->FlushAndClose();
        return {std::move(name), size, m_digest.Hex(), std::move(m_staged), std::move(chunks)};
    }

private:
    std::unique_ptr<StagedFile> m_staged;
    Sha256Digest m_digest;
};

// The compressed payload, or nothing once it grows past limit; the attempt's
// progress counts towards reported.
std::optional<StagedPayload> TryCompressed(const fs::path& source, uint64_t contentLength,
                                           const fs::path& folder, const std::string& name,
                                           const PayloadForm& form, uint64_t limit,
                                           const std::function<void(uint64_t)>& onBytes,
                                           uint64_t& reported) {
    HashedStagedFile staged(folder, form.measureOnly);
    // The cast loses nothing, because StagePayload checks CanBeServedCompressed first. The encoder
    // writes its header during construction, so staged has to exist before it.
    PayloadEncoder encoder(static_cast<uint32_t>(contentLength), kCompressionLevel,
                           [&](const char* data, size_t length) { staged.Write(data, length); });
    std::optional<ChunkIndexBuilder> chunks;
    if (form.chunked)
        chunks.emplace(
            kDeflateDataOffset, [&](const char* data, size_t length) { encoder.Add(data, length); },
            [&] {
                // The flush must come before the size is read, or bytes zlib still holds would be
                // missing from the chunk's end.
                encoder.EndChunk();
                return encoder.PayloadSize();
            });
    bool withinLimit = true;
    ReadInChunks(source, [&](const char* data, size_t length) {
        if (chunks)
            chunks->Add(data, length);
        else
            encoder.Add(data, length);
        onBytes(length);
        reported += length;
        // The payload size only grows, so an attempt past the limit cannot recover.
        withinLimit = encoder.PayloadSize() <= limit;
        return withinLimit;
    });
    if (!withinLimit) return std::nullopt;
    std::optional<ChunkIndex> index;
    // The index is finished first because its callbacks feed and flush the encoder's stream, which
    // must still be open.
    if (chunks) index = chunks->Finish();
    encoder.Finish();
    // zlib may hold output back until the end, so a small file can pass the limit only here.
    if (encoder.PayloadSize() > limit) return std::nullopt;
    return staged.Finish(name + std::string(kCompressedSuffix), encoder.PayloadSize(),
                         std::move(index));
}

StagedPayload CopyPlain(const fs::path& source, uint64_t contentLength, const fs::path& folder,
                        const std::string& name, const PayloadForm& form,
                        const std::function<void(uint64_t)>& onBytes, uint64_t reported) {
    HashedStagedFile staged(folder, form.measureOnly);
    uint64_t written = 0;
    const auto write = [&](const char* data, size_t length) {
        staged.Write(data, length);
        written += length;
    };
    // A plain payload's chunks are stretches of the file itself.
    std::optional<ChunkIndexBuilder> chunks;
    // Starts at 0 because no header precedes the content; the bytes written so far mark where a
    // chunk ends.
    if (form.chunked) chunks.emplace(0, write, [&] { return written; });
    const uint64_t copied = ReadInChunks(source, [&](const char* data, size_t length) {
        if (chunks)
            chunks->Add(data, length);
        else
            write(data, length);
        return true;
    });
    // A source that grew or shrank since it was measured is refused.
    if (copied != contentLength)
        throw std::runtime_error(source.string() + " changed while it was published");
    // Reports in one step what the abandoned attempt did not: of 1000 bytes with 600 reported, the
    // other 400.
    onBytes(contentLength - reported);
    std::optional<ChunkIndex> index;
    if (chunks) index = chunks->Finish();
    return staged.Finish(name, copied, std::move(index));
}

}  // namespace

uint64_t LargestWorthwhilePayload(uint64_t contentLength) {
    // Multiplying first keeps precision, and the result rounds down: 1005 bytes give 9045 / 10 =
    // 904. StagePayload asks only for lengths that fit 32 bits, so the product cannot overflow
    // there.
    return contentLength * kWorthwhileNumerator / kWorthwhileDenominator;
}

bool CanBeServedCompressed(uint64_t contentLength) {
    return contentLength <= kLargestCompressibleContent;
}

StagedPayload StagePayload(const fs::path& source, uint64_t contentLength,
                           const fs::path& outputFolder, const std::string& name,
                           const PayloadForm& form, const std::function<void(uint64_t)>& onBytes) {
    const fs::path folder = FolderOf(outputFolder, name);
    uint64_t reported = 0;
    // Longer content is copied plainly in every mode, even Always. Inside, the first branch passes
    // UINT64_MAX as its limit, so that attempt always yields a payload and can be dereferenced at
    // once.
    if (CanBeServedCompressed(contentLength)) {
        // The updater takes an empty answer for a failed download; an empty
        // file's payload is never empty.
        if (form.mode == CompressionMode::Always || contentLength == 0)
            return *TryCompressed(source, contentLength, folder, name, form, UINT64_MAX, onBytes,
                                  reported);
        if (form.mode == CompressionMode::Auto) {
            const uint64_t limit = LargestWorthwhilePayload(contentLength);
            if (auto staged = TryCompressed(source, contentLength, folder, name, form, limit,
                                            onBytes, reported))
                return std::move(*staged);
        }
    }
    return CopyPlain(source, contentLength, folder, name, form, onBytes, reported);
}
