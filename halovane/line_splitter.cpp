#include "halovane/line_splitter.h"

#include <algorithm>

namespace halo {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFile = '\x1a';  // Ctrl-Z

bool IsSpecial(char c) {
    return c == kLineFeed || c == kCarriageReturn || c == kEndOfFile;
}

}  // namespace

LineSplitter::LineSplitter(LineTable& table) : table_(table) {
    table_.count = 0;
}

void LineSplitter::StartLine() {
    if (table_.count >= LineTable::kCapacity) {
        done_ = true;
        return;
    }
    line_ = &table_.lines[static_cast<std::size_t>(table_.count)];
    line_->clear();
}

void LineSplitter::EndLine() {
    if (line_ != nullptr) {
        ++table_.count;
        line_ = nullptr;
    }
    cr_pending_ = false;
    skipping_ = false;
}

bool LineSplitter::Feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end && !done_) {
        if (line_ == nullptr) {
            // First byte of a new line.
            if (*p == kEndOfFile) {
                done_ = true;
                break;
            }
            StartLine();
            if (done_) {
                break;
            }
        }
        if (skipping_) {
            const char* lf = std::find(p, end, kLineFeed);
            if (lf == end) {
                return true;
            }
            EndLine();
            p = lf + 1;
            continue;
        }
        const char c = *p;
        if (c == kLineFeed) {
            EndLine();  // LF, or CR LF: a pending CR belongs to the line end
            ++p;
            continue;
        }
        // Any other byte shows that a pending CR stood alone: it is dropped.
        cr_pending_ = false;
        if (c == kCarriageReturn) {
            cr_pending_ = true;
            ++p;
        } else if (c == kEndOfFile) {
            skipping_ = true;
            ++p;
        } else {
            const char* run_end = std::find_if(p, end, IsSpecial);
            line_->append(p, run_end);
            p = run_end;
        }
    }
    return !done_;
}

void LineSplitter::Finish() {
    if (!done_) {
        EndLine();  // a pending CR at the very end is dropped like any lone CR
        done_ = true;
    }
}

}  // namespace halo
