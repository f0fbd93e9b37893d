/*
 * Benchmark loops that time a tick's per-zone work on blocks that are already captured.
 * ReduceZonesLoop reduces each block into a frame buffer the way the tick does, and CopyZonesLoop
 * copies each block's whole rows as a baseline.
 */
#include "bench/zone_baselines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halo::bench {

void ReduceZonesLoop(benchmark::State& state, const std::vector<PixelBlock>& blocks,
                     const Adjustments& adjustments) {
    // The link's frame buffer: 32768 bytes, of which a tick writes the first 43.
    std::array<std::uint8_t, 32768> frame{};
    for (auto _ : state) {
        // Byte 0 is left for the sync byte, and each block then fills the next RGB triple, so 14
        // blocks fill bytes 1 to 42.
        std::uint8_t* rgb = frame.data() + 1;
        for (const PixelBlock& block : blocks) {
            ReduceBlock(block, adjustments, rgb);
            rgb += 3;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void CopyZonesLoop(benchmark::State& state, const std::vector<PixelBlock>& blocks) {
    std::size_t largest = 0;
    for (const PixelBlock& block : blocks) {
        // The scratch buffer is sized for the largest stride times height, so every block's copy
        // fits.
        largest = std::max(largest, static_cast<std::size_t>(block.stride) * block.height);
    }
    std::vector<std::uint8_t> scratch(largest);
    for (auto _ : state) {
        for (const PixelBlock& block : blocks) {
            std::memcpy(scratch.data(), block.rows,
                        static_cast<std::size_t>(block.stride) * block.height);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace halo::bench
