#pragma once
// The loops the tick benchmarks measure on captured zone images alone, shared so that every
// benchmark program measures its baselines the same way.

#include <benchmark/benchmark.h>

#include <vector>

#include "halovane/colour_pipeline.h"

namespace halo::bench {

// ReduceBlock on each of `blocks` with `adjustments`, into consecutive RGB triples of a frame
// buffer after its sync byte, as the tick does: the reduction's cost without the capture.
void ReduceZonesLoop(benchmark::State& state, const std::vector<PixelBlock>& blocks,
                     const Adjustments& adjustments);

// memcpy of each of `blocks` (its whole rows) into another buffer: the yardstick for the
// tick and the reduction.
void CopyZonesLoop(benchmark::State& state, const std::vector<PixelBlock>& blocks);

}  // namespace halo::bench
