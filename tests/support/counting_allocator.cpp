// The program's C allocation functions: each counts while counting is on and forwards to the C
// library's own allocator, so everything else behaves as before.

#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};

void Count() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    Count();
    return __libc_realloc(memory, size);
}
void free(void* memory) {
    __libc_free(memory);
}
}

namespace halo::testing {

void StartCountingAllocations() {
    allocations = 0;
    counting = true;
}

std::uint64_t StopCountingAllocations() {
    counting = false;
    return allocations.load();
}

}  // namespace halo::testing
