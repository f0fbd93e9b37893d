#pragma once
// The lines of config.txt as Halovane's halo::LineSplitter sees them, each with the place in
// the file of every byte it holds, so that a change to what the parser sees can be made to
// the file's own bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halozones {

struct RawLine {
    std::size_t start = 0;        // offset of the line's first byte in the file
    std::string text;             // the line as the parser sees it
    std::vector<std::size_t> at;  // at[i]: offset in the file of text[i]
};

struct RawLines {
    std::vector<RawLine> lines;  // at most halo::LineTable::kCapacity
    // Where the part of the file the parser reads ends: the file's size, or the start of a
    // line that begins with Ctrl-Z, or of the first line past the table's capacity.
    std::size_t readEnd = 0;
};

// The same lines as LineSplitter gives (LF or CR LF ends a line, a lone CR is dropped, Ctrl-Z
// at a line's start ends the file and inside a line drops the rest of the line).
RawLines SplitLines(std::string_view bytes);

}  // namespace halozones
