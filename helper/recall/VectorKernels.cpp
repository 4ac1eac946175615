/*
 * Provides the two inner loops of vector search, sign-plane scoring and int8 dot products, each in
 * a portable form plus forms compiled for wider instruction sets through target attributes. The
 * public functions at the end query the processor once, keep the chosen form in a function-local
 * static pointer, and call through it afterwards. The portable bodies are force-inlined into each
 * wrapper so that each copy is compiled under its wrapper's target flags. The AVX-512 key form is
 * specialised by the number of eight-word chunks, and wider vectors go to the popcount form.
 */
#include "recall/VectorKernels.h"

// GCC 12 takes the intrinsics' deliberately undefined registers for uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

namespace mimora::helper {

namespace {

using KeysFn = void (*)(const std::uint64_t*, int, std::size_t, std::size_t, const std::uint64_t*,
                        std::int32_t*);
using DotFn = std::int32_t (*)(const std::int8_t*, const std::int8_t*, int);

// The portable forms, for processors without the instructions below.
inline __attribute__((always_inline)) void keysPortable(const std::uint64_t* signs, int words,
                                                        std::size_t begin, std::size_t end,
                                                        const std::uint64_t* planes,
                                                        std::int32_t* keys) {
    // Each vector is scored on its own, and keys is indexed from zero at begin, so the caller's
    // buffer needs end - begin entries.
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint64_t* s = signs + i * static_cast<std::size_t>(words);
        // p0 to p3 count the vector's set bits that meet each of the query's bit planes; set
        // counts all of its set bits.
        std::int32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0, set = 0;
        for (int w = 0; w < words; ++w) {
            p0 += __builtin_popcountll(s[w] & planes[w]);
            p1 += __builtin_popcountll(s[w] & planes[words + w]);
            p2 += __builtin_popcountll(s[w] & planes[2 * words + w]);
            p3 += __builtin_popcountll(s[w] & planes[3 * words + w]);
            set += __builtin_popcountll(s[w]);
        }
        // p0 + 2p1 + 4p2 + 8p3 sums the query's 4-bit levels L over the vector's set bits, so each
        // set bit adds 2L - 15, an odd value from -15 to 15: level 3 gives -9 and level 12 gives
        // 9.
        keys[i - begin] = 2 * (p0 + 2 * p1 + 4 * p2 + 8 * p3) - 15 * set;
    }
}

inline __attribute__((always_inline)) std::int32_t dotPortable(const std::int8_t* a,
                                                               const std::int8_t* b, int n) {
    std::int32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::int32_t(std::int16_t(a[i]) * std::int16_t(b[i]));
    return sum;
}

void keysPlain(const std::uint64_t* s, int w, std::size_t b, std::size_t e, const std::uint64_t* p,
               std::int32_t* k) {
    keysPortable(s, w, b, e, p, k);
}

// This has the same body as keysPlain; only the target attribute lets __builtin_popcountll become
// the hardware instruction.
__attribute__((target("popcnt"))) void keysPopcnt(const std::uint64_t* s, int w, std::size_t b,
                                                  std::size_t e, const std::uint64_t* p,
                                                  std::int32_t* k) {
    keysPortable(s, w, b, e, p, k);
}

// Eight words at a time, with a masked load for the last part. The number of eight-word
// parts is a constant of each form, so the query's planes stay in registers.
template <int Chunks>
__attribute__((target("avx512f,avx512vpopcntdq"))) void keysAvx512For(const std::uint64_t* signs,
                                                                      int words, std::size_t begin,
                                                                      std::size_t end,
                                                                      const std::uint64_t* planes,
                                                                      std::int32_t* keys) {
    __mmask8 masks[Chunks];
    __m512i plane[Chunks][4];
#pragma GCC unroll 4
    for (int c = 0; c < Chunks; ++c) {
        const int left = words - 8 * c;
        // A mask keeps only the words in a partial last chunk. With 20 words, chunk 2 has 4 left,
        // which gives mask 0x0F, so four lanes load and the other four read as zero.
        masks[c] = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
        for (int p = 0; p < 4; ++p)
            plane[c][p] = _mm512_maskz_loadu_epi64(masks[c], planes + p * words + 8 * c);
    }
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint64_t* s = signs + i * static_cast<std::size_t>(words);
        __m512i weighted = _mm512_setzero_si512();
        __m512i set = _mm512_setzero_si512();
#pragma GCC unroll 4
        for (int c = 0; c < Chunks; ++c) {
            // Every part but the last is whole; a masked load costs more.
            const __m512i code = c + 1 < Chunks ? _mm512_loadu_si512(s + 8 * c)
                                                : _mm512_maskz_loadu_epi64(masks[c], s + 8 * c);
            // This is Horner form: starting at plane 3 and doubling before adding each lower plane
            // gives p0 + 2p1 + 4p2 + 8p3 per lane.
            __m512i sum = _mm512_popcnt_epi64(_mm512_and_si512(code, plane[c][3]));
#pragma GCC unroll 3
            for (int p = 2; p >= 0; --p)
                sum = _mm512_add_epi64(_mm512_slli_epi64(sum, 1),
                                       _mm512_popcnt_epi64(_mm512_and_si512(code, plane[c][p])));
            weighted = _mm512_add_epi64(weighted, sum);
            set = _mm512_add_epi64(set, _mm512_popcnt_epi64(code));
        }
        // 2 * weighted - 15 * set, lane by lane, then summed.
        const __m512i key = _mm512_sub_epi64(
            _mm512_slli_epi64(weighted, 1), _mm512_sub_epi64(_mm512_slli_epi64(set, 4), set));
        keys[i - begin] = static_cast<std::int32_t>(_mm512_reduce_add_epi64(key));
    }
}

// Up to 32 words (2,048 dimensions) in registers; wider vectors take the scalar form.
void keysAvx512(const std::uint64_t* s, int w, std::size_t b, std::size_t e, const std::uint64_t* p,
                std::int32_t* k) {
    // Rounds words up to chunks: 8 words give 1, 9 give 2, 32 give 4. With 33 or more words, or
    // none, the popcount form runs instead.
    switch ((w + 7) / 8) {
    case 1: return keysAvx512For<1>(s, w, b, e, p, k);
    case 2: return keysAvx512For<2>(s, w, b, e, p, k);
    case 3: return keysAvx512For<3>(s, w, b, e, p, k);
    case 4: return keysAvx512For<4>(s, w, b, e, p, k);
    default: return keysPopcnt(s, w, b, e, p, k);
    }
}

std::int32_t dotPlain(const std::int8_t* a, const std::int8_t* b, int n) {
    return dotPortable(a, b, n);
}

// Bytes widened to 16 bits and multiplied in pairs into 32-bit sums; the remainder that
// does not fill a register goes the plain way.
__attribute__((target("avx2"))) std::int32_t dotAvx2(const std::int8_t* a, const std::int8_t* b,
                                                     int n) {
    __m256i sum = _mm256_setzero_si256();
    int i = 0;
    // Takes sixteen bytes per step, each sign-extended to 16 bits; madd multiplies lane pairs and
    // adds neighbouring products into eight 32-bit sums. For n = 40, two steps cover 32 bytes and
    // dotPortable takes the last 8.
    for (; i + 16 <= n; i += 16) {
        const __m256i x = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
        const __m256i y = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(x, y));
    }
    // The aligned store needs this 32-byte alignment; the eight lane sums are then added.
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    std::int32_t total = 0;
    for (const std::int32_t lane : lanes)
        total += lane;
    return total + dotPortable(a + i, b + i, n - i);
}

__attribute__((target("avx512f,avx512bw"))) std::int32_t dotAvx512(const std::int8_t* a,
                                                                   const std::int8_t* b, int n) {
    __m512i sum = _mm512_setzero_si512();
    int i = 0;
    // Works the same way at 32 bytes per step: for n = 40, one step covers 32 and 8 remain.
    for (; i + 32 <= n; i += 32) {
        const __m512i x = _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)));
        const __m512i y = _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(x, y));
    }
    return _mm512_reduce_add_epi32(sum) + dotPortable(a + i, b + i, n - i);
}

KeysFn chooseKeys() {
    // Fills the feature data that __builtin_cpu_supports reads. The AVX-512 form needs both the
    // base set and VPOPCNTDQ.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"))
        return keysAvx512;
    if (__builtin_cpu_supports("popcnt"))
        return keysPopcnt;
    return keysPlain;
}

DotFn chooseDot() {
    __builtin_cpu_init();
    // The byte/word extension is required for the 16-bit widening and madd on 512-bit registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return dotAvx512;
    if (__builtin_cpu_supports("avx2"))
        return dotAvx2;
    return dotPlain;
}

} // namespace

void signPlaneKeys(const std::uint64_t* signs, int words, std::size_t begin, std::size_t end,
                   const std::uint64_t* planes, std::int32_t* keys) {
    // A function-local static is initialised once, thread-safely, so the processor is queried only
    // on the first call.
    static const KeysFn fn = chooseKeys();
    fn(signs, words, begin, end, planes, keys);
}

std::int32_t dotInt8(const std::int8_t* a, const std::int8_t* b, int n) {
    static const DotFn fn = chooseDot();
    return fn(a, b, n);
}

} // namespace mimora::helper
