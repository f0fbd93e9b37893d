#pragma once
// Counts the C allocations (malloc, calloc, realloc) the whole program makes, its libraries'
// included, between a start and a stop. Linking counting_allocator.cpp replaces the program's C
// allocation functions with ones that count and forward to the C library's own allocator; only
// test programs built without the sanitizers (which bring allocators of their own) link it.

#include <cstdint>

namespace halo::testing {

// Counts from zero, from now on.
void StartCountingAllocations();

// Stops counting; the C allocations made since the last start.
std::uint64_t StopCountingAllocations();

}  // namespace halo::testing
