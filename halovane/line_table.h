#pragma once
// The in-memory copy of config.txt: its lines in file order, each without its line end.

#include <array>
#include <cstdint>
#include <string>

namespace halo {

struct LineTable {
    static constexpr int kCapacity = 256;

    // Slots 0 to count - 1 hold the file's lines as read: 8-bit bytes, no code-page
    // conversion, NUL bytes included, no length limit.
    std::array<std::string, kCapacity> lines;
    std::int32_t count = 0;
};

}  // namespace halo
