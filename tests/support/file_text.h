#pragma once
// Whole files as text, for tests that write their inputs and read what the code wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace halo::testing {

// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `text` as the whole file, making its folder first when needed.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace halo::testing
