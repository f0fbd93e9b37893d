#include "halozones/raw_lines.h"

#include "halovane/line_table.h"

namespace halozones {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFile = '\x1a';

// Reads one line from `pos` up to and including its LF; returns the offset after it.
std::size_t ReadLine(std::string_view bytes, std::size_t pos, RawLine& line) {
    line.start = pos;
    bool skipping = false;  // after a Ctrl-Z inside the line
    while (pos < bytes.size()) {
        const char c = bytes[pos++];
        if (c == kLineFeed) {
            break;
        }
        if (skipping || c == kCarriageReturn) {
            continue;  // a CR is either part of CR LF or dropped alone
        }
        if (c == kEndOfFile) {
            skipping = true;
            continue;
        }
        line.text.push_back(c);
        line.at.push_back(pos - 1);
    }
    return pos;
}

}  // namespace

RawLines SplitLines(std::string_view bytes) {
    RawLines out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == kEndOfFile ||
            out.lines.size() >= static_cast<std::size_t>(halo::LineTable::kCapacity)) {
            break;
        }
        RawLine line;
        pos = ReadLine(bytes, pos, line);
        out.lines.push_back(std::move(line));
    }
    out.readEnd = pos;
    return out;
}

}  // namespace halozones
