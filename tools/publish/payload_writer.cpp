#include "tools/publish/payload_writer.h"

#include <optional>

#include "session/file_suffixes.h"
#include "signing/sha256_digest.h"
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

struct Target {
    fs::path folder;
    fs::path plain;
    fs::path compressed;
};

Target TargetOf(const fs::path& outputFolder, const std::string& name) {
    const fs::path plain = outputFolder / name;
    return {plain.parent_path(), plain, fs::path(plain.string() + std::string(kCompressedSuffix))};
}

struct WrittenPayload {
    uint64_t size = 0;
    std::string sha256;
};

// The payload's bytes go to the disk and into its hash on the way.
class HashedStagedFile {
public:
    explicit HashedStagedFile(const fs::path& folder) : m_staged(folder) {}

    void Write(const char* data, size_t length) {
        m_digest.Add(reinterpret_cast<const uint8_t*>(data), length);
        m_staged.Write(data, length);
    }
    std::string CommitAs(const fs::path& target) {
        m_staged.CommitAs(target);
        return m_digest.Hex();
    }

private:
    StagedFile m_staged;
    Sha256Digest m_digest;
};

// The compressed payload, or nothing once it grows past limit; the attempt's
// progress counts towards reported.
std::optional<WrittenPayload> TryCompressed(const fs::path& source, uint64_t contentLength,
                                            const Target& target, uint64_t limit,
                                            const std::function<void(uint64_t)>& onBytes,
                                            uint64_t& reported) {
    HashedStagedFile staged(target.folder);
    PayloadEncoder encoder(static_cast<uint32_t>(contentLength), kCompressionLevel,
                           [&](const char* data, size_t length) { staged.Write(data, length); });
    bool withinLimit = true;
    ReadInChunks(source, [&](const char* data, size_t length) {
        encoder.Add(data, length);
        onBytes(length);
        reported += length;
        withinLimit = encoder.PayloadSize() <= limit;
        return withinLimit;
    });
    if (!withinLimit) return std::nullopt;
    encoder.Finish();
    if (encoder.PayloadSize() > limit) return std::nullopt;
    const std::string sha256 = staged.CommitAs(target.compressed);
    return WrittenPayload{encoder.PayloadSize(), sha256};
}

WrittenPayload CopyPlain(const fs::path& source, uint64_t contentLength, const Target& target,
                         const std::function<void(uint64_t)>& onBytes, uint64_t reported) {
    HashedStagedFile staged(target.folder);
    const uint64_t copied = ReadInChunks(source, [&](const char* data, size_t length) {
        staged.Write(data, length);
        return true;
    });
    if (copied != contentLength)
        throw std::runtime_error(source.string() + " changed while it was published");
    const std::string sha256 = staged.CommitAs(target.plain);
    onBytes(contentLength - reported);
    return {copied, sha256};
}

}  // namespace

uint64_t LargestWorthwhilePayload(uint64_t contentLength) {
    return contentLength * kWorthwhileNumerator / kWorthwhileDenominator;
}

ServedPayload WritePayload(const fs::path& source, uint64_t contentLength,
                           const fs::path& outputFolder, const std::string& name,
                           CompressionMode mode, const std::function<void(uint64_t)>& onBytes) {
    const Target target = TargetOf(outputFolder, name);
    const std::string compressedName = name + std::string(kCompressedSuffix);
    uint64_t reported = 0;
    // The updater takes an empty answer for a failed download; an empty file's
    // payload is never empty.
    if (mode == CompressionMode::Always || contentLength == 0) {
        auto written = TryCompressed(source, contentLength, target, UINT64_MAX, onBytes, reported);
        return {compressedName, written->size, written->sha256};
    }
    if (mode == CompressionMode::Auto) {
        const uint64_t limit = LargestWorthwhilePayload(contentLength);
        if (auto written = TryCompressed(source, contentLength, target, limit, onBytes, reported))
            return {compressedName, written->size, written->sha256};
    }
    const WrittenPayload written = CopyPlain(source, contentLength, target, onBytes, reported);
    return {name, written.size, written.sha256};
}
