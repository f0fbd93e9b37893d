// Channel sums of pixel blocks with vector instructions where the processor has them.
//
// 3-byte pixels (PixelFormat::Bgr24). A row is a run of blue, green, red bytes, so the channel
// of byte i is i mod 3. The vector kernels take 16 (SSE2) or 32 (AVX2) pixels at a time as
// three loads. Because 16 and 32 are not multiples of 3, each load holds all three channels in
// a fixed pattern; masking every load with the byte positions of one channel and merging the
// three masked loads gives one vector that holds only that channel's bytes. _mm_sad_epu8
// against zero then adds groups of 8 bytes into 64-bit lanes, which cannot overflow for any
// block of up to 65535 x 65535 pixels. The last pixels of a row that do not fill a whole group
// are added one by one, so nothing beyond a row's 3 * width bytes is ever read.
//
// 4-byte pixels (PixelFormat::Bgrx32). Channel c of pixel k is byte 4k + c, so in each 16-bit
// word of a load the low byte is blue (even words) or red (odd words) and the high byte green
// (even words) or the unused fourth byte (odd words). Masking off the high bytes gives blue and
// red as words, shifting every word right by 8 gives green and the unused byte; both are added
// as 16-bit words: two additions per 4 (SSE2) or 8 (AVX2) pixels, and per 2 pixels in the
// portable kernel, which does the same in the 16-bit fields of a 64-bit integer. A word takes
// 257 bytes (257 * 255 = 65535) before it could overflow, so at most every 257 steps the words
// are widened into the 64-bit sums and cleared; the words of the unused byte are dropped there
// and never reach a sum. The last pixels of a row that do not fill a step (at most 3) are added
// one by one, so nothing beyond a row's 4 * width bytes is read.
//
// Every kernel gives the same sums.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "halovane/colour_pipeline.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && defined(__GNUC__)
#define HALO_SUMS_X86 1
#include <immintrin.h>
#else
#define HALO_SUMS_X86 0
#endif

namespace halo {

namespace {

// Adds the pixels of kBytes bytes each from `pixel` up to `rowEnd` one by one: bytes 0, 1 and
// 2 of a pixel are blue, green and red in both formats.
template <std::size_t kBytes>
inline void SumPixels(const std::uint8_t* pixel, const std::uint8_t* rowEnd, ChannelSums& sums) {
    std::uint32_t blue = 0;
    std::uint32_t green = 0;
    std::uint32_t red = 0;
    for (; pixel != rowEnd; pixel += kBytes) {
        blue += pixel[0];
        green += pixel[1];
        red += pixel[2];
    }
    sums.blue += blue;
    sums.green += green;
    sums.red += red;
}

inline const std::uint8_t* RowStart(const PixelBlock& block, std::uint32_t row) {
    return block.rows + static_cast<std::ptrdiff_t>(row) * block.stride;
}

// Steps of 16-bit word sums before a word could overflow: 257 * 255 = 65535.
constexpr std::size_t kWordSteps = 257;

// The portable kernel for 4-byte pixels takes 2 pixels at a time as one 64-bit integer whose
// byte j is byte j of the pair (assembled so on every machine; compilers make it one load on
// little-endian ones), and does the vector kernels' word sums in its four 16-bit fields: `even`
// collects bytes 0, 2, 4, 6 (blue, red, blue, red in fields 0 to 3), `odd` bytes 1, 3, 5, 7
// (green, unused, green, unused).
constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;

inline std::uint64_t LoadPair(const std::uint8_t* pixel) {
    return std::uint64_t{pixel[0]} | std::uint64_t{pixel[1]} << 8 | std::uint64_t{pixel[2]} << 16 |
           std::uint64_t{pixel[3]} << 24 | std::uint64_t{pixel[4]} << 32 |
           std::uint64_t{pixel[5]} << 40 | std::uint64_t{pixel[6]} << 48 |
           std::uint64_t{pixel[7]} << 56;
}

// Field `field` plus field `field` + 2 of four 16-bit fields.
constexpr std::uint64_t FieldPair(std::uint64_t fields, int field) {
    return ((fields >> (16 * field)) & 0xFFFF) + ((fields >> (16 * (field + 2))) & 0xFFFF);
}

ChannelSums SumPortableQuads(const PixelBlock& block) {
    ChannelSums sums;
    std::uint64_t even = 0;
    std::uint64_t odd = 0;
    std::size_t steps = 0;  // pairs added to the fields since they were last widened
    const auto widen = [&] {
        sums.blue += FieldPair(even, 0);
        sums.red += FieldPair(even, 1);
        sums.green += FieldPair(odd, 0);
        even = 0;
        odd = 0;
        steps = 0;
    };
    const std::size_t pairs = block.width / 2;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = RowStart(block, r);
        for (std::size_t left = pairs; left != 0;) {
            const std::size_t run = left < kWordSteps - steps ? left : kWordSteps - steps;
            const std::uint8_t* const runEnd = pixel + 8 * run;
            for (; pixel != runEnd; pixel += 8) {
                const std::uint64_t word = LoadPair(pixel);
                even += word & kLowBytes;
                odd += (word >> 8) & kLowBytes;
            }
            left -= run;
            steps += run;
            if (steps == kWordSteps) {
                widen();
            }
        }
        SumPixels<4>(pixel, RowStart(block, r) + 4 * std::size_t{block.width}, sums);
    }
    widen();
    return sums;
}

#if HALO_SUMS_X86

// kThirds[k] has 0xFF at the byte positions j with j mod 3 == k, 0 elsewhere.
struct ThirdMasks {
    alignas(32) std::uint8_t bytes[3][32];
};
constexpr ThirdMasks MakeThirdMasks() {
    ThirdMasks masks{};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 32; ++j) {
            masks.bytes[k][j] = (j % 3 == k) ? 0xFF : 0x00;
        }
    }
    return masks;
}
constexpr ThirdMasks kThirds = MakeThirdMasks();

// kThirds' patterns for 16-byte vectors.
struct Sse2Masks {
    __m128i third0, third1, third2;
};

// Running sums in 64-bit lanes, one vector per channel.
struct Sse2Sums {
    __m128i blue = _mm_setzero_si128();
    __m128i green = _mm_setzero_si128();
    __m128i red = _mm_setzero_si128();
};

std::uint64_t LaneTotal(__m128i lanes) {
    alignas(16) std::uint64_t parts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    return parts[0] + parts[1];
}

// Adds 16 pixels (48 bytes) at `pixel`. Byte 16 * m + j of the group has channel
// (m + j) mod 3, so load m contributes its positions j = c - m (mod 3) to channel c.
inline void AddSixteenPixels(const std::uint8_t* pixel, const Sse2Masks& masks, Sse2Sums& sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 32));
    const __m128i blue =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(v0, masks.third0), _mm_and_si128(v1, masks.third2)),
                     _mm_and_si128(v2, masks.third1));
    const __m128i green =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(v0, masks.third1), _mm_and_si128(v1, masks.third0)),
                     _mm_and_si128(v2, masks.third2));
    const __m128i red =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(v0, masks.third2), _mm_and_si128(v1, masks.third1)),
                     _mm_and_si128(v2, masks.third0));
    sums.blue = _mm_add_epi64(sums.blue, _mm_sad_epu8(blue, zero));
    sums.green = _mm_add_epi64(sums.green, _mm_sad_epu8(green, zero));
    sums.red = _mm_add_epi64(sums.red, _mm_sad_epu8(red, zero));
}

inline Sse2Masks LoadSse2Masks() {
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(kThirds.bytes[0])),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kThirds.bytes[1])),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kThirds.bytes[2]))};
}

inline void AddLanes(const Sse2Sums& lanes, ChannelSums& sums) {
    sums.blue += LaneTotal(lanes.blue);
    sums.green += LaneTotal(lanes.green);
    sums.red += LaneTotal(lanes.red);
}

ChannelSums SumSse2(const PixelBlock& block) {
    const Sse2Masks masks = LoadSse2Masks();
    Sse2Sums lanes;
    ChannelSums sums;
    const std::size_t groups = block.width / 16;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = RowStart(block, r);
        const std::uint8_t* const groupsEnd = pixel + 48 * groups;
        for (; pixel != groupsEnd; pixel += 48) {
            AddSixteenPixels(pixel, masks, lanes);
        }
        SumPixels<3>(pixel, RowStart(block, r) + 3 * std::size_t{block.width}, sums);
    }
    AddLanes(lanes, sums);
    return sums;
}

// 4-byte pixels summed in 16-bit words: `low` holds blue (even words) and red (odd words),
// `high` green (even words) and the unused byte (odd words, dropped when widened).
struct Sse2Words {
    __m128i low = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
};

// Adds 4 pixels (16 bytes) at `pixel` to the words.
inline void AddFourPixels(const std::uint8_t* pixel, Sse2Words& words) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    words.low = _mm_add_epi16(words.low, _mm_and_si128(v, _mm_set1_epi16(0x00FF)));
    words.high = _mm_add_epi16(words.high, _mm_srli_epi16(v, 8));
}

// The four 32-bit lanes of `dwords` added into two 64-bit lanes.
inline __m128i PairSums(__m128i dwords) {
    const __m128i lowHalves = _mm_and_si128(dwords, _mm_set_epi32(0, -1, 0, -1));
    return _mm_add_epi64(lowHalves, _mm_srli_epi64(dwords, 32));
}

// Moves the word sums into the 64-bit lanes and clears them. The even word of each 32-bit lane
// is blue (in `low`) or green (in `high`), the odd word of `low` is red.
inline void WidenWords(Sse2Words& words, Sse2Sums& lanes) {
    const __m128i evenWords = _mm_set1_epi32(0xFFFF);
    lanes.blue = _mm_add_epi64(lanes.blue, PairSums(_mm_and_si128(words.low, evenWords)));
    lanes.red = _mm_add_epi64(lanes.red, PairSums(_mm_srli_epi32(words.low, 16)));
    lanes.green = _mm_add_epi64(lanes.green, PairSums(_mm_and_si128(words.high, evenWords)));
    words = Sse2Words{};
}

// Two loads per step into two sets of words, so that consecutive additions do not wait for each
// other; a row's last 4 to 7 pixels take one more step into the first set, and at most 3 pixels
// per row are added one by one. Every step adds at most one byte to each word of either set.
ChannelSums SumSse2Quads(const PixelBlock& block) {
    Sse2Words words;
    Sse2Words words2;
    std::size_t steps = 0;  // steps added to the words since they were last widened
    Sse2Sums lanes;
    ChannelSums sums;
    const auto widen = [&] {
        WidenWords(words, lanes);
        WidenWords(words2, lanes);
        steps = 0;
    };
    const std::size_t pairs = block.width / 8;
    const bool oneGroup = (block.width % 8) >= 4;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = RowStart(block, r);
        for (std::size_t left = pairs; left != 0;) {
            const std::size_t run = left < kWordSteps - steps ? left : kWordSteps - steps;
            const std::uint8_t* const runEnd = pixel + 32 * run;
            for (; pixel != runEnd; pixel += 32) {
                AddFourPixels(pixel, words);
                AddFourPixels(pixel + 16, words2);
            }
            left -= run;
            steps += run;
            if (steps == kWordSteps) {
                widen();
            }
        }
        if (oneGroup) {
            AddFourPixels(pixel, words);
            pixel += 16;
            if (++steps == kWordSteps) {
                widen();
            }
        }
        SumPixels<4>(pixel, RowStart(block, r) + 4 * std::size_t{block.width}, sums);
    }
    widen();
    AddLanes(lanes, sums);
    return sums;
}

struct Avx2Masks {
    __m256i third0, third1, third2;
};

// Running sums in 64-bit lanes, one vector per channel.
struct Avx2Sums {
    __m256i blue, green, red;
};

// Adds 32 pixels (96 bytes) at `pixel`. Byte 32 * m + j has channel (2m + j) mod 3, so
// load m contributes its positions j = c + m (mod 3) to channel c.
__attribute__((target("avx2"))) inline void AddThirtyTwoPixels(const std::uint8_t* pixel,
                                                               const Avx2Masks& masks,
                                                               Avx2Sums& sums) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + 32));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + 64));
    const __m256i blue = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(v0, masks.third0), _mm256_and_si256(v1, masks.third1)),
        _mm256_and_si256(v2, masks.third2));
    const __m256i green = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(v0, masks.third1), _mm256_and_si256(v1, masks.third2)),
        _mm256_and_si256(v2, masks.third0));
    const __m256i red = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(v0, masks.third2), _mm256_and_si256(v1, masks.third0)),
        _mm256_and_si256(v2, masks.third1));
    sums.blue = _mm256_add_epi64(sums.blue, _mm256_sad_epu8(blue, zero));
    sums.green = _mm256_add_epi64(sums.green, _mm256_sad_epu8(green, zero));
    sums.red = _mm256_add_epi64(sums.red, _mm256_sad_epu8(red, zero));
}

__attribute__((target("avx2"))) std::uint64_t LaneTotal256(__m256i lanes) {
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), lanes);
    return parts[0] + parts[1] + parts[2] + parts[3];
}

__attribute__((target("avx2"))) ChannelSums SumAvx2(const PixelBlock& block) {
    const Avx2Masks masks = {_mm256_load_si256(reinterpret_cast<const __m256i*>(kThirds.bytes[0])),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kThirds.bytes[1])),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kThirds.bytes[2]))};
    Avx2Sums lanes = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    const Sse2Masks masks128 = LoadSse2Masks();
    Sse2Sums lanes128;
    ChannelSums sums;
    const std::size_t groups = block.width / 32;
    const bool halfGroup = (block.width % 32) >= 16;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = RowStart(block, r);
        const std::uint8_t* const groupsEnd = pixel + 96 * groups;
        for (; pixel != groupsEnd; pixel += 96) {
            AddThirtyTwoPixels(pixel, masks, lanes);
        }
        if (halfGroup) {
            AddSixteenPixels(pixel, masks128, lanes128);
            pixel += 48;
        }
        SumPixels<3>(pixel, RowStart(block, r) + 3 * std::size_t{block.width}, sums);
    }
    AddLanes(lanes128, sums);
    sums.blue += LaneTotal256(lanes.blue);
    sums.green += LaneTotal256(lanes.green);
    sums.red += LaneTotal256(lanes.red);
    return sums;
}

// 4-byte pixels summed in 16-bit words, as Sse2Words.
struct Avx2Words {
    __m256i low, high;
};

__attribute__((target("avx2"))) inline void AddWords(__m256i v, Avx2Words& words) {
    words.low = _mm256_add_epi16(words.low, _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)));
    words.high = _mm256_add_epi16(words.high, _mm256_srli_epi16(v, 8));
}

// The eight 32-bit lanes of `dwords` added into four 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i PairSums256(__m256i dwords) {
    const __m256i lowHalves = _mm256_and_si256(dwords, _mm256_set1_epi64x(0xFFFFFFFF));
    return _mm256_add_epi64(lowHalves, _mm256_srli_epi64(dwords, 32));
}

// Moves the word sums into the 64-bit lanes and clears them (see WidenWords).
__attribute__((target("avx2"))) inline void WidenWords256(Avx2Words& words, Avx2Sums& lanes) {
    const __m256i evenWords = _mm256_set1_epi32(0xFFFF);
    lanes.blue = _mm256_add_epi64(lanes.blue, PairSums256(_mm256_and_si256(words.low, evenWords)));
    lanes.red = _mm256_add_epi64(lanes.red, PairSums256(_mm256_srli_epi32(words.low, 16)));
    lanes.green =
        _mm256_add_epi64(lanes.green, PairSums256(_mm256_and_si256(words.high, evenWords)));
    words.low = _mm256_setzero_si256();
    words.high = _mm256_setzero_si256();
}

// Two 32-byte loads (16 pixels) per step into two sets of words, as SumSse2Quads; a row's last
// 8 to 15 pixels take one more step of 8 pixels and its last 4 to 7 one of 4 pixels (a 16-byte
// load into the lower half), both into the first set, so at most 3 pixels per row are added
// one by one.
__attribute__((target("avx2"))) ChannelSums SumAvx2Quads(const PixelBlock& block) {
    Avx2Words words = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    Avx2Words words2 = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t steps = 0;  // steps added to the words since they were last widened
    Avx2Sums lanes = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    ChannelSums sums;
    const std::size_t pairs = block.width / 16;
    const bool oneGroup = (block.width % 16) >= 8;
    const bool halfGroup = (block.width % 8) >= 4;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = RowStart(block, r);
        for (std::size_t left = pairs; left != 0;) {
            const std::size_t run = left < kWordSteps - steps ? left : kWordSteps - steps;
            const std::uint8_t* const runEnd = pixel + 64 * run;
            for (; pixel != runEnd; pixel += 64) {
                AddWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel)), words);
                AddWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + 32)), words2);
            }
            left -= run;
            steps += run;
            if (steps == kWordSteps) {
                WidenWords256(words, lanes);
                WidenWords256(words2, lanes);
                steps = 0;
            }
        }
        if (oneGroup) {
            AddWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel)), words);
            pixel += 32;
            if (++steps == kWordSteps) {
                WidenWords256(words, lanes);
                WidenWords256(words2, lanes);
                steps = 0;
            }
        }
        if (halfGroup) {
            AddWords(
                _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel))),
                words);
            pixel += 16;
            if (++steps == kWordSteps) {
                WidenWords256(words, lanes);
                WidenWords256(words2, lanes);
                steps = 0;
            }
        }
        SumPixels<4>(pixel, RowStart(block, r) + 4 * std::size_t{block.width}, sums);
    }
    WidenWords256(words, lanes);
    WidenWords256(words2, lanes);
    sums.blue += LaneTotal256(lanes.blue);
    sums.green += LaneTotal256(lanes.green);
    sums.red += LaneTotal256(lanes.red);
    return sums;
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif  // HALO_SUMS_X86

}  // namespace

bool SumKernelAvailable(SumKernel kernel) {
    switch (kernel) {
        case SumKernel::Portable:
            return true;
        case SumKernel::Sse2:
            return HALO_SUMS_X86 != 0;
        case SumKernel::Avx2:
#if HALO_SUMS_X86
        {
            static const bool hasAvx2 = ProcessorHasAvx2();
            return hasAvx2;
        }
#else
            return false;
#endif
    }
    return false;
}

SumKernel FastestSumKernel() {
    static const SumKernel fastest = SumKernelAvailable(SumKernel::Avx2)   ? SumKernel::Avx2
                                     : SumKernelAvailable(SumKernel::Sse2) ? SumKernel::Sse2
                                                                           : SumKernel::Portable;
    return fastest;
}

const char* SumKernelName(SumKernel kernel) {
    switch (kernel) {
        case SumKernel::Portable:
            return "portable";
        case SumKernel::Sse2:
            return "sse2";
        case SumKernel::Avx2:
            return "avx2";
    }
    return "unknown";
}

ChannelSums SumBlock(const PixelBlock& block) {
    return SumBlock(block, FastestSumKernel());
}

ChannelSums SumBlock(const PixelBlock& block, SumKernel kernel) {
    if (block.format == PixelFormat::Rgbx32) {
        // The same bytes as a Bgrx32 block, with the first and third sums trading places.
        PixelBlock asBgrx = block;
        asBgrx.format = PixelFormat::Bgrx32;
        ChannelSums sums = SumBlock(asBgrx, kernel);
        std::swap(sums.red, sums.blue);
        return sums;
    }
    if (block.width == 0 || block.height == 0) {
        return {};
    }
    const bool quads = block.format == PixelFormat::Bgrx32;
#if HALO_SUMS_X86
    if (kernel == SumKernel::Avx2 && SumKernelAvailable(SumKernel::Avx2)) {
        return quads ? SumAvx2Quads(block) : SumAvx2(block);
    }
    if (kernel == SumKernel::Sse2) {
        return quads ? SumSse2Quads(block) : SumSse2(block);
    }
#else
    (void)kernel;
#endif
    if (quads) {
        return SumPortableQuads(block);
    }
    ChannelSums sums;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* const row = RowStart(block, r);
        SumPixels<3>(row, row + 3 * std::size_t{block.width}, sums);
    }
    return sums;
}

}  // namespace halo
