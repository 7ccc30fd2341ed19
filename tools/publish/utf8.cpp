/*
 * Walks the text one sequence at a time: LeadRule turns the lead byte into a length and a smallest
 * code point, and IsValidUtf8 gathers the bits and checks the range. The first bad sequence ends
 * the walk; empty text is valid.
 */
#include "tools/publish/utf8.h"

#include <cstdint>

namespace {

struct SequenceRule {
    int continuationBytes;
    uint32_t smallest;  // below it the sequence is an overlong form
};

bool LeadRule(unsigned char lead, SequenceRule& rule) {
    if (lead < 0x80)
        rule = {0, 0};
    else if ((lead & 0xE0) == 0xC0)
        rule = {1, 0x80};
    else if ((lead & 0xF0) == 0xE0)
        rule = {2, 0x800};
    else if ((lead & 0xF8) == 0xF0)
        rule = {3, 0x10000};
    else
        return false;
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        SequenceRule rule;
        if (!LeadRule(lead, rule)) return false;
        // A sequence cut off by the end of the text fails here, before the loop below can index
        // past it.
        if (i + rule.continuationBytes >= text.size()) return false;
        // For E2 82 AC the lead gives 0x02, then the code grows to 0x82 and 0x20AC.
        uint32_t code =
            rule.continuationBytes == 0 ? lead : lead & (0x3F >> rule.continuationBytes);
        for (int k = 1; k <= rule.continuationBytes; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below 0x80, so it fails.
        if (code < rule.smallest || code > 0x10FFFF) return false;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        i += rule.continuationBytes + 1;
    }
    return true;
}
