/*
 * Runs the SHA-256 block function on x86-64 processors that have the instructions for it; other
 * builds get a check that answers false and a routine that does nothing. The caller asks the check
 * first and calls the block routine only on true. That routine rearranges the state into two
 * registers, runs 64 rounds per block and puts the words back in order at the end.
 */
#include "signing/sha256_blocks.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

// The aligned load in the round loop faults without this 16-byte alignment.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

bool HaveShaInstructions() {
    static const bool have = [] {
        unsigned eax, ebx, ecx, edx;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        // Both flags are copied out here because the query for leaf 7 overwrites ecx.
        const bool ssse3 = (ecx & bit_SSSE3) != 0;
        const bool sse41 = (ecx & bit_SSE4_1) != 0;
        if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
        return ssse3 && sse41 && (ebx & bit_SHA) != 0;
    }();
    return have;
}

// The target attribute enables these instructions for this function alone, so the rest of the
// program still starts on processors without them. With zero blocks the state comes back
// unchanged.
__attribute__((target("sha,sse4.1,ssse3"))) void HashBlocksWithShaInstructions(
    uint32_t (&state)[8], const uint8_t* data, size_t blocks) {
    // The instructions keep the state as the pairs ABEF and CDGH, words from
    // the high lane down; message words are big-endian in the data.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // The schedule's last four groups of four words.
        __m128i words[4];
        // Sixteen groups of four rounds. The array is a ring: group 4 overwrites W0 to W3 in slot
        // 0, taking W4 to W7 from slot 1, W9 to W12 from slots 2 and 3, and W14 and W15 from slot
        // 3.
        for (int group = 0; group < 16; ++group) {
            __m128i& current = words[group % 4];
            if (group < 4) {
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                const __m128i& previous = words[(group + 3) % 4];
                const __m128i& beforePrevious = words[(group + 2) % 4];
                const __m128i partial = _mm_add_epi32(
                    _mm_sha256msg1_epu32(current, words[(group + 1) % 4]),
                    _mm_alignr_epi8(previous, beforePrevious, 4));
                current = _mm_sha256msg2_epu32(partial, previous);
            }
            __m128i scheduled = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF
            // becomes CDGH. The variables thus trade roles here and trade back two lines on; the
            // shuffle between brings the upper two words down for the second pair.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, scheduled);
            scheduled = _mm_shuffle_epi32(scheduled, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, scheduled);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#else

bool HaveShaInstructions() { return false; }

void HashBlocksWithShaInstructions(uint32_t (&)[8], const uint8_t*, size_t) {}

#endif
