// Entry point of halo_bench; every other file here registers its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
