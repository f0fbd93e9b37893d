#pragma once
// Splits the bytes of config.txt, fed in chunks of any size, into the lines of a LineTable.

#include <string>
#include <string_view>

#include "halovane/line_table.h"

namespace halo {

// Line rules:
// - A line ends at LF (10) or at CR LF (13, 10); the line end is not stored.
// - A CR not followed by LF is dropped and does not end the line, so a file separated by
//   lone CRs is one single line.
// - Ctrl-Z (26) as the first byte of a line ends the file: it and everything after it are
//   ignored.
// - Ctrl-Z later in a line ends that line's text: the bytes after it up to the line end are
//   dropped. The lines that follow are read as usual.
// - The last line needs no line end; a line end at the very end of the input adds no empty
//   line; empty input gives no line. Empty lines in between are stored as empty strings.
// - Bytes are stored as they come, NUL bytes included.
// - Once the table holds kCapacity lines, the rest of the input is ignored: the table has
//   no room for it and nothing is ever written outside it.
class LineSplitter {
  public:
    // Empties `table` (count 0); the splitter then fills it.
    explicit LineSplitter(LineTable& table);

    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    // Takes the next bytes of the input. Returns false once the rest of the input no longer
    // matters (a Ctrl-Z at the start of a line, or the table is full); further calls are
    // then ignored.
    bool Feed(std::string_view bytes);

    // The input has ended: stores the line still open, if any.
    void Finish();

    bool Done() const { return done_; }

  private:
    void StartLine();
    void EndLine();

    LineTable& table_;
    std::string* line_ = nullptr;  // the line being read, or null between lines
    bool cr_pending_ = false;      // a CR was seen; the next byte decides whether it ends the line
    bool skipping_ = false;        // after a Ctrl-Z inside the line: dropping bytes up to LF
    bool done_ = false;
};

}  // namespace halo
