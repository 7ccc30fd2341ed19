// Compressed payloads as the server sends them: a declared length, then a zlib
// stream, either of which may lie. The input is the payload. It is installed as a
// ".zlib" download into a scratch folder, arriving in uneven pieces after a false
// start, and inflated whole in memory; both must agree with zlib's own one-call
// inflation into a buffer of the declared length, and the encoder must give back
// what it was handed.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "release/compressed_payload.h"
#include "session/file_installation.h"
#include "session/incoming_file.h"

namespace {

// Deflate gives at most 1032 bytes for each byte of its stream.
constexpr uLongf kMostInflatedPerByte = 1032;

// zlib's one-call inflation into a buffer of the declared length, or of the most
// the stream could give when that is less: it cannot tell the two apart.
std::optional<std::string> ReferenceInflate(const uint8_t* data, size_t size) {
    if (size < 4) return std::nullopt;
    const uLongf declared = static_cast<uLongf>(data[0]) | static_cast<uLongf>(data[1]) << 8 |
                            static_cast<uLongf>(data[2]) << 16 | static_cast<uLongf>(data[3]) << 24;
    uLongf length = std::min(declared, kMostInflatedPerByte * size + 64);
    // Left uninitialised, the pages of a large declared length are never touched.
    const std::unique_ptr<Bytef[]> buffer(new Bytef[length + 1]);
    if (uncompress(buffer.get(), &length, data + 4, static_cast<uLong>(size - 4)) != Z_OK)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer.get()), length);
}

void CheckEncoderRoundTrip(std::string_view content) {
    const std::string payload = EncodePayload(content);
    const std::optional<std::string> again =
        InflatePayload(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    FUZZ_CHECK(again, "an encoded payload does not inflate");
    FUZZ_CHECK(*again == content, "an encoded payload inflates to other content");
}

// Hands the payload over in pieces of 1, 7, 64 and 4096 bytes in turn, after a
// first piece that the download then starts over from.
void Feed(IncomingFile& file, const uint8_t* data, size_t size) {
    file.Append(data, std::min<size_t>(size, 3));
    file.Restart();
    constexpr size_t kPieces[] = {1, 7, 64, 4096};
    for (size_t offset = 0, turn = 0; offset < size; ++turn) {
        const size_t piece = std::min(kPieces[turn % std::size(kPieces)], size - offset);
        file.Append(data + offset, piece);
        offset += piece;
    }
    file.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder scratch("veltrin-fuzz-payload");
    scratch.Empty();

    const std::optional<std::string> inflated = InflatePayload(data, size);
    FUZZ_CHECK(inflated == ReferenceInflate(data, size), "inflated otherwise than zlib inflates");
    if (inflated) CheckEncoderRoundTrip(*inflated);

    const std::string installed = scratch.Path() + "data/file.bin";
    IncomingFile file(installed + ".zlib");
    Feed(file, data, size);
    const WriteOutcome outcome = file.Install("veltrin");
    if (!inflated) {
        FUZZ_CHECK(outcome.kind == WriteOutcome::Kind::Corrupt,
                   "a damaged payload was not refused");
        FUZZ_CHECK(!FileExists(installed), "a damaged payload left a file");
        return 0;
    }
    FUZZ_CHECK(outcome.kind == WriteOutcome::Kind::Written, outcome.errorText.c_str());
    FUZZ_CHECK(!outcome.selfUpdated, "a new file counted as the updater's own");
    FUZZ_CHECK(ReadWholeFile(installed) == *inflated,
               "the installed file differs from the payload's content");
    return 0;
}
