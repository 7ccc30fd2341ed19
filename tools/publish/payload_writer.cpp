#include "tools/publish/payload_writer.h"

#include <optional>

#include "session/file_suffixes.h"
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

// The compressed payload, or nothing once it grows past limit; the attempt's
// progress counts towards reported.
std::optional<uint64_t> TryCompressed(const fs::path& source, uint64_t contentLength,
                                      const Target& target, uint64_t limit,
                                      const std::function<void(uint64_t)>& onBytes,
                                      uint64_t& reported) {
    StagedFile staged(target.folder);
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
    staged.CommitAs(target.compressed);
    return encoder.PayloadSize();
}

uint64_t CopyPlain(const fs::path& source, uint64_t contentLength, const Target& target,
                   const std::function<void(uint64_t)>& onBytes, uint64_t reported) {
    StagedFile staged(target.folder);
    const uint64_t copied = ReadInChunks(source, [&](const char* data, size_t length) {
        staged.Write(data, length);
        return true;
    });
    if (copied != contentLength)
        throw std::runtime_error(source.string() + " changed while it was published");
    staged.CommitAs(target.plain);
    onBytes(contentLength - reported);
    return copied;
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
        auto size = TryCompressed(source, contentLength, target, UINT64_MAX, onBytes, reported);
        return {compressedName, *size};
    }
    if (mode == CompressionMode::Auto) {
        const uint64_t limit = LargestWorthwhilePayload(contentLength);
        if (auto size = TryCompressed(source, contentLength, target, limit, onBytes, reported))
            return {compressedName, *size};
    }
    return {name, CopyPlain(source, contentLength, target, onBytes, reported)};
}
