#pragma once
// A LineTable holding the given lines, as LoadConfigFile would have read them from a file.

#include <cstddef>
#include <initializer_list>

#include "halovane/line_table.h"

namespace halo::testing {

inline LineTable LineTableOf(std::initializer_list<const char*> lines) {
    LineTable table;
    for (const char* line : lines) {
        table.lines[static_cast<std::size_t>(table.count++)] = line;
    }
    return table;
}

}  // namespace halo::testing
