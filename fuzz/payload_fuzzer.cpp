// Compressed payloads as the server sends them: a declared length, then a zlib
// stream, either of which may lie. The input is the payload. It is inflated on
// its own and installed as a ".zlib" download into a scratch folder; the two must
// agree, and the encoder must give back what it was handed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "session/compressed_payload.h"
#include "session/file_installation.h"

namespace {

void CheckEncoderRoundTrip(std::string_view content) {
    const std::string payload = EncodePayload(content);
    const std::optional<InflatedContent> again =
        InflatePayload(reinterpret_cast<const uint8_t*>(payload.data()),
                       static_cast<uint32_t>(payload.size()));
    FUZZ_CHECK(again, "an encoded payload does not inflate");
    FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(again->buffer.Data()),
                                again->length) == content,
               "an encoded payload inflates to other content");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder scratch("veltrin-fuzz-payload");
    scratch.Empty();
    const auto length = static_cast<uint32_t>(size);

    const std::optional<InflatedContent> inflated = InflatePayload(data, length);
    std::string_view content;
    if (inflated) {
        FUZZ_CHECK(inflated->length <= inflated->buffer.Size(), "inflated beyond the declared length");
        content = std::string_view(reinterpret_cast<const char*>(inflated->buffer.Data()),
                                   inflated->length);
        CheckEncoderRoundTrip(content);
    }

    const std::string installed = scratch.Path() + "data/file.bin";
    const WriteOutcome outcome =
        WriteDownloadedPayload(data, installed + ".zlib", length, "veltrin");
    if (!inflated) {
        FUZZ_CHECK(outcome.kind == WriteOutcome::Kind::Corrupt, "a damaged payload was not refused");
        FUZZ_CHECK(!FileExists(installed), "a damaged payload left a file");
        return 0;
    }
    FUZZ_CHECK(outcome.kind == WriteOutcome::Kind::Written, outcome.errorText.c_str());
    FUZZ_CHECK(!outcome.selfUpdated, "a new file counted as the updater's own");
    FUZZ_CHECK(ReadWholeFile(installed) == content, "the installed file differs from the payload's content");
    return 0;
}
