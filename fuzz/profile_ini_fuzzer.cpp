// The INI reader and writer on files another program wrote. The input's first
// line is "section<TAB>key<TAB>other section<TAB>other key<TAB>number"; the rest
// is the file. The target reads the other key, writes the number under the key,
// and checks the promises the writer makes to the file's owner: the number reads
// back, the other key reads as before, and the edit stays within one line, so
// every other byte of the file survives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "platform/profile_ini.h"

namespace {

constexpr int kAbsent = -770077;

struct Request {
    std::string section;
    std::string key;
    std::string otherSection;
    std::string otherKey;
    int value = 0;
    std::string file;
};

Request ParseInput(std::string_view input) {
    const size_t lineEnd = input.find('\n');
    std::string_view header = input.substr(0, lineEnd);
    std::vector<std::string> fields;
    for (size_t tab; (tab = header.find('\t')) != std::string_view::npos && fields.size() < 4;) {
        fields.emplace_back(header.substr(0, tab));
        header.remove_prefix(tab + 1);
    }
    fields.emplace_back(header);
    fields.resize(5);
    Request request{fields[0], fields[1], fields[2], fields[3], 0, {}};
    request.value = static_cast<int>(std::strtoll(fields[4].c_str(), nullptr, 10));
    if (lineEnd != std::string_view::npos) request.file = input.substr(lineEnd + 1);
    return request;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name the writer can write so that the reader finds it again: one line, no
// blanks at either end, nothing that ends a section name or starts a value.
bool IsWritableName(std::string_view name, bool isKey) {
    if (name.find_first_of(isKey ? "\r\n=" : "\r\n]") != std::string_view::npos) return false;
    if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back()))) return false;
    if (isKey && (name.empty() || name.front() == ';' || name.front() == '#' || name.front() == '['))
        return false;
    return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The bytes of before that after no longer holds, once the longest common start
// and end are set aside.
std::string_view RemovedBytes(std::string_view before, std::string_view after) {
    size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
    size_t end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return before.substr(start, before.size() - start - end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder scratch("veltrin-fuzz-ini");
    scratch.Empty();
    const Request request = ParseInput(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string path = scratch.Path() + "SetupType.ini";
    WriteWholeFile(path, request.file);

    const int otherBefore =
        platform::GetPrivateProfileInt(request.otherSection, request.otherKey, kAbsent, path);
    if (!IsWritableName(request.section, false) || !IsWritableName(request.key, true)) return 0;

    const std::error_code error = platform::WritePrivateProfileString(
        request.section, request.key, std::to_string(request.value), path);
    FUZZ_CHECK(!error, "the file could not be rewritten");

    const std::string written = ReadWholeFile(path);
    FUZZ_CHECK(RemovedBytes(request.file, written).find('\n') == std::string_view::npos,
               "the write changed more than one line");
    FUZZ_CHECK(platform::GetPrivateProfileInt(request.section, request.key, kAbsent, path) ==
                   request.value,
               "the written number does not read back");
    const bool sameKey = EqualsIgnoringAsciiCase(request.section, request.otherSection) &&
                         EqualsIgnoringAsciiCase(request.key, request.otherKey);
    if (!sameKey)
        FUZZ_CHECK(platform::GetPrivateProfileInt(request.otherSection, request.otherKey, kAbsent,
                                                  path) == otherBefore,
                   "the write changed another key");
    return 0;
}
