// Sixty-four bytes of text compared with one or two characters at once: where lines and fields end.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rizuzez {

// Bit i set where p[i] is a or b, for the bytes of [p, end) among the next 64 (p < end).
// Nothing at or beyond end is read: a block cut by end is looked at sixteen bytes at a time and
// its last few bytes one by one (copying them into a block of their own would stall the loads
// that follow the copy).
inline std::uint64_t byteMask64(const char* p, const char* end, char a, char b) {
    const std::ptrdiff_t n = end - p < 64 ? end - p : 64;
    std::uint64_t mask = 0;
    std::ptrdiff_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        mask |= static_cast<std::uint64_t>(hits) << i;
    }
#endif
    for (; i < n; ++i) {
        mask |= static_cast<std::uint64_t>(p[i] == a || p[i] == b) << i;
    }
    return mask;
}

// Bit i set where p[i] is c, for the bytes of [p, end) among the next 16 (p < end); nothing at
// or beyond end is read.
inline unsigned byteMask16(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
    }
#endif
    unsigned mask = 0;
    for (std::ptrdiff_t i = 0; i < end - p && i < 16; ++i) {
        mask |= static_cast<unsigned>(p[i] == c) << i;
    }
    return mask;
}

// byteMask64(p + 64 k, .., '\n', '\r') into out[k] for the `blocks` whole blocks from p: the
// line breaks of a stretch of text, with the widest vectors the processor has.
void lineBreakMasks(const char* p, std::size_t blocks, std::uint64_t* out);

} // namespace rizuzez
