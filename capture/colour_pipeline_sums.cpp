// Channel sums of 24-bit pixel blocks with vector instructions where the processor has them.
//
// A row is a run of blue, green, red bytes, so the channel of byte i is i mod 3. The vector
// kernels take 16 (SSE2) or 32 (AVX2) pixels at a time as three loads. Because 16 and 32 are
// not multiples of 3, each load holds all three channels in a fixed pattern; masking every
// load with the byte positions of one channel and merging the three masked loads gives one
// vector that holds only that channel's bytes. _mm_sad_epu8 against zero then adds groups of
// 8 bytes into 64-bit lanes, which cannot overflow for any block of up to 65535 x 65535
// pixels. The last pixels of a row that do not fill a whole group are added one by one, so
// nothing beyond a row's 3 * width bytes is ever read. Every kernel gives the same sums.

#include <cstddef>
#include <cstdint>

#include "capture/colour_pipeline.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && defined(__GNUC__)
#define HALO_SUMS_X86 1
#include <immintrin.h>
#else
#define HALO_SUMS_X86 0
#endif

namespace halo {

namespace {

// Adds the pixels from `pixel` up to `rowEnd` one by one.
inline void SumPixels(const std::uint8_t* pixel, const std::uint8_t* rowEnd, ChannelSums& sums) {
    std::uint32_t blue = 0;
    std::uint32_t green = 0;
    std::uint32_t red = 0;
    for (; pixel != rowEnd; pixel += 3) {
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
        SumPixels(pixel, RowStart(block, r) + 3 * std::size_t{block.width}, sums);
    }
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
        SumPixels(pixel, RowStart(block, r) + 3 * std::size_t{block.width}, sums);
    }
    AddLanes(lanes128, sums);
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
    if (block.width == 0 || block.height == 0) {
        return {};
    }
#if HALO_SUMS_X86
    if (kernel == SumKernel::Avx2 && SumKernelAvailable(SumKernel::Avx2)) {
        return SumAvx2(block);
    }
    if (kernel == SumKernel::Sse2) {
        return SumSse2(block);
    }
#else
    (void)kernel;
#endif
    ChannelSums sums;
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* const row = RowStart(block, r);
        SumPixels(row, row + 3 * std::size_t{block.width}, sums);
    }
    return sums;
}

}  // namespace halo
