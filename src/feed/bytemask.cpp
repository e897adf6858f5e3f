// Line-break masks of whole blocks, with AVX2 where the processor has it.
// SPDX-License-Identifier: MIT
#include "feed/bytemask.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RIZUZEZ_AVX2_DISPATCH 1
#endif

namespace rizuzez {
namespace {

constexpr std::ptrdiff_t PrefetchAhead = 16384; // bytes

void lineBreakMasksPlain(const char* p, std::size_t blocks, std::uint64_t* out) {
    for (std::size_t k = 0; k < blocks; ++k) {
        out[k] = byteMask64(p + 64 * k, p + 64 * k + 64, '\n', '\r');
    }
}

#if defined(RIZUZEZ_AVX2_DISPATCH)
__attribute__((target("avx2"))) void lineBreakMasksAvx2(const char* p, std::size_t blocks,
                                                        std::uint64_t* out) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    for (std::size_t k = 0; k < blocks; ++k, p += 64) {
        // Pages a little ahead are asked for now: the processor's own prefetch stops at each
        // 4 KB page, and text read in place from a mapping would wait for memory at every one.
        _mm_prefetch(p + PrefetchAhead, _MM_HINT_T0);
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(lo, lf), _mm256_cmpeq_epi8(lo, cr))));
        const auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(hi, lf), _mm256_cmpeq_epi8(hi, cr))));
        out[k] = static_cast<std::uint64_t>(h) << 32 | l;
    }
}

using MaskFn = void (*)(const char*, std::size_t, std::uint64_t*);
MaskFn choose() {
    __builtin_cpu_init(); // may run before the runtime's own initialisation of the CPU data
    return __builtin_cpu_supports("avx2") ? lineBreakMasksAvx2 : lineBreakMasksPlain;
}
#endif

} // namespace

void lineBreakMasks(const char* p, std::size_t blocks, std::uint64_t* out) {
#if defined(RIZUZEZ_AVX2_DISPATCH)
    static const MaskFn chosen = choose();
    chosen(p, blocks, out);
#else
    lineBreakMasksPlain(p, blocks, out);
#endif
}

} // namespace rizuzez
