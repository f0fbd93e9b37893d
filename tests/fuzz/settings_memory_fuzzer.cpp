// Fuzzes the settings file's line splitting and key lookup in memory: the bytes of a config.txt
// go through LineSplitter the way LoadConfigFile feeds it (chunks, then Finish), and all 64 keys
// are looked up with FindKey, the lookup behind LookupKey. No file is written and no HalovaneApp
// starts, so a run covers many millions of inputs; settings_file_fuzzer.cpp takes the same bytes
// through the whole start-up.
//
// Each input is split twice: once fed in one piece (what the loader does for any file up to its
// 64 KiB read size) and once in chunks whose sizes the input itself chooses (from one byte at a
// time up to 4 KiB, with empty chunks in between), so every line end, CR LF pair and Ctrl-Z can
// fall on a chunk boundary. Checks, any failure of which is a crash:
// - both splits give the same table, line for line (so every lookup gives the same on both),
//   and it is what a second, simpler reading of the line rules below gives, cut to the first
//   LineTable::kCapacity lines: nothing beyond the line limit is kept;
// - Feed returns false exactly when the rest no longer matters (a Ctrl-Z at the start of a line,
//   or a line beyond the limit begins), and further bytes then change nothing;
// - every key's lookup is what a simple reading of the lookup gives: 1 when no line holds the
//   key, else from the first line that does, the text between its first "=" and first ";"
//   counted by positions (ValueText must give the same), trimmed of codes 32 and below, read by
//   ParseInteger and cut to its low 16 bits; or, when that text is not a number, the
//   conversion error's message with exactly that text quoted;
// - every number found reads back through the number syntax from its decimal and its "$" form.
// The tables and buffers live from one input to the next, so the checks allocate nothing per
// input once they have grown.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halovane/zone_layout.h"

namespace {

using halo::LineTable;

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFile = '\x1a';  // Ctrl-Z

[[noreturn]] void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "settings_memory fuzzer: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

// The 64 keys in the order start-up reads them.
std::vector<std::string> AllKeys() {
    std::vector<std::string> keys = {"Channels",   "Threshold", "TimerFrame", "Brightness",
                                     "Saturation", "Hue_Red",   "Hue_Green",  "Hue_Blue"};
    for (const std::uint8_t slot : halo::ZoneKeyOrder) {
        for (const std::string_view suffix : halo::ZoneKeySuffixes) {
            keys.push_back(std::string(halo::ZoneTable[slot - 1].Stem) + std::string(suffix));
        }
    }
    return keys;
}

// The line rules read a second way, over the whole input at once. The first kCapacity lines
// are kept joined by LF into one text (no line holds an LF), so that the first line holding a
// key is found with one search of that text; all lines are counted.
struct ReferenceLines {
    std::string text;
    std::array<std::size_t, LineTable::kCapacity + 1> starts{};  // starts[i]: line i's offset
    std::size_t total = 0;          // every line of the input, also those past the limit
    bool endMarkerAtStart = false;  // a Ctrl-Z at the start of a line ended the input

    void Read(std::string_view input) {
        text.clear();
        total = 0;
        endMarkerAtStart = false;
        bool inLine = false;
        const auto endLine = [&] {
            ++total;
            inLine = false;
            if (total <= LineTable::kCapacity) {
                text.push_back(kLineFeed);
            }
        };
        std::size_t i = 0;
        while (i < input.size()) {
            const char c = input[i];
            if (!inLine) {
                if (c == kEndOfFile) {
                    endMarkerAtStart = true;
                    break;
                }
                inLine = true;
                if (total < LineTable::kCapacity) {
                    starts[total] = text.size();
                }
            }
            if (c == kLineFeed) {
                endLine();
                ++i;
            } else if (c == kCarriageReturn) {
                if (i + 1 < input.size() && input[i + 1] == kLineFeed) {
                    endLine();
                    i += 2;
                } else {
                    ++i;  // a lone CR is dropped and the line goes on
                }
            } else if (c == kEndOfFile) {
                // Inside a line: the rest of it, up to its LF, is dropped.
                const std::size_t lf = input.find(kLineFeed, i);
                endLine();
                i = lf == std::string_view::npos ? input.size() : lf + 1;
            } else {
                if (total < LineTable::kCapacity) {
                    text.push_back(c);
                }
                ++i;
            }
        }
        if (inLine) {
            endLine();
        }
        starts[Kept()] = text.size();
    }

    std::size_t Kept() const { return total < LineTable::kCapacity ? total : LineTable::kCapacity; }
    // Line i without its LF.
    std::string_view Line(std::size_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i] - 1);
    }
    // The index of the first kept line holding `key`, or Kept() when none does.
    std::size_t FirstLineWith(std::string_view key) const {
        const std::size_t at = std::string_view(text).find(key);
        if (at == std::string_view::npos) {
            return Kept();
        }
        return static_cast<std::size_t>(
                   std::upper_bound(starts.begin(), starts.begin() + Kept(), at) - starts.begin()) -
               1;
    }
    // Whether a reader may stop before the end: the input ended early or the table is full
    // while another line begins.
    bool StopsEarly() const { return endMarkerAtStart || total > LineTable::kCapacity; }
};

bool Trimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The value text by positions, as the lookup is described: E is the 1-based position of the
// first "=" (0 when none), S that of the first ";" (0 when none); the text is the S - E - 1
// bytes after position E, empty when that is 0 or less; then trimmed at both ends.
std::string_view ReferenceValueText(std::string_view line) {
    long equals = 0;
    long semicolon = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const long position = static_cast<long>(i) + 1;
        if (line[i] == '=' && equals == 0) {
            equals = position;
        }
        if (line[i] == ';' && semicolon == 0) {
            semicolon = position;
        }
    }
    const long length = semicolon - equals - 1;
    if (length <= 0) {
        return {};
    }
    std::string_view text =
        line.substr(static_cast<std::size_t>(equals), static_cast<std::size_t>(length));
    while (!text.empty() && Trimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && Trimmed(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Every number reads back from its plain decimal and its eight-digit "$" form.
void CheckReadsBack(std::int32_t number, std::string_view input) {
    char text[16];
    const auto decimal = std::to_chars(text, text + sizeof text, number);
    if (halo::ParseInteger(std::string_view(text, static_cast<std::size_t>(decimal.ptr - text))) !=
        number) {
        Fail("a value does not read back from its decimal app", input);
    }
    text[0] = '$';
    const auto hex =
        std::to_chars(text + 1, text + sizeof text, static_cast<std::uint32_t>(number), 16);
    if (halo::ParseInteger(std::string_view(text, static_cast<std::size_t>(hex.ptr - text))) !=
        number) {
        Fail("a value does not read back from its hex app", input);
    }
}

// The lookup's result, or nullopt with the conversion error's message in `error` when the
// value is not a number. FindKey is the lookup LookupKey wraps; it reports the bad value
// instead of raising (under ASan every throw costs a system call, and a fuzzed file holds
// many bad values). `error` is the message LookupKey raises, as the error's C string shows
// it: up to its first NUL.
std::optional<std::uint16_t> Lookup(const LineTable& table, std::string_view key,
                                    std::string& message, std::string_view& error) {
    const halo::KeyLookup found = halo::FindKey(table, key);
    if (!found.valid) {
        halo::ConversionErrorMessage(found.text, message);
        error = message.c_str();
        return std::nullopt;
    }
    return found.value;
}

// Whether `message` is "'<text>' is not a valid integer value" as the error's C string shows
// it: up to the first NUL, which a value text may hold.
bool IsConversionMessage(std::string_view message, std::string_view text) {
    constexpr std::string_view kTail = "' is not a valid integer value";
    if (message.empty() || message.front() != '\'') {
        return false;
    }
    message.remove_prefix(1);
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        return message == text.substr(0, nul);
    }
    return message.size() == text.size() + kTail.size() && message.substr(0, text.size()) == text &&
           message.substr(text.size()) == kTail;
}

bool SameTables(const LineTable& a, const LineTable& b) {
    if (a.count != b.count) {
        return false;
    }
    for (std::int32_t i = 0; i < a.count; ++i) {
        if (a.lines[static_cast<std::size_t>(i)] != b.lines[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

// The sizes of the chunked split, chosen by the input: its first byte picks the largest chunk
// (1 byte, so every boundary is a chunk boundary, up to 4 KiB), and each chunk's size comes
// from the byte it starts at, mixed with the input's last byte.
class ChunkPlan {
  public:
    explicit ChunkPlan(std::string_view input) {
        static constexpr std::array<std::size_t, 8> kLargest = {1, 2, 3, 5, 8, 64, 509, 4096};
        if (!input.empty()) {
            largest_ = kLargest[static_cast<unsigned char>(input.front()) % kLargest.size()];
            salt_ = static_cast<unsigned char>(input.back());
        }
    }

    std::size_t SizeAt(std::string_view input, std::size_t position) const {
        const unsigned byte = static_cast<unsigned char>(input[position]);
        return 1 + (byte * 31u + salt_ + position) % largest_;
    }

    // Whether an empty chunk goes before the one at `position`.
    bool EmptyBefore(std::string_view input, std::size_t position) const {
        return ((static_cast<unsigned char>(input[position]) ^ salt_) & 0x1F) == 0;
    }

  private:
    std::size_t largest_ = 1;
    unsigned salt_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> keys = AllKeys();
    static LineTable whole;
    static LineTable chunked;
    static ReferenceLines reference;
    static std::string message;
    std::string_view error;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    reference.Read(input);

    // In one piece, as the loader feeds any file that fits its read buffer.
    {
        halo::LineSplitter splitter(whole);
        const bool more = splitter.Feed(input);
        if (more == reference.StopsEarly() || more == splitter.Done()) {
            Fail("Feed in one piece did not say whether the rest matters", input);
        }
        splitter.Finish();
        if (!splitter.Done()) {
            Fail("not done after Finish", input);
        }
    }

    // In the chunks the input chooses.
    {
        halo::LineSplitter splitter(chunked);
        const ChunkPlan plan(input);
        bool stopped = false;
        std::int32_t countWhenStopped = 0;
        for (std::size_t position = 0; position < input.size();) {
            if (plan.EmptyBefore(input, position) && splitter.Feed({}) == stopped) {
                Fail("an empty chunk changed whether the rest matters", input);
            }
            const std::size_t length = std::min(plan.SizeAt(input, position), size - position);
            const bool more = splitter.Feed(input.substr(position, length));
            if (more == splitter.Done()) {
                Fail("Feed's result is not the opposite of Done", input);
            }
            if (stopped) {
                if (more || chunked.count != countWhenStopped) {
                    Fail("bytes after the end changed the table", input);
                }
            } else if (!more) {
                stopped = true;
                countWhenStopped = chunked.count;
            }
            position += length;
        }
        if (stopped != reference.StopsEarly()) {
            Fail("Feed in chunks did not say whether the rest matters", input);
        }
        splitter.Finish();
    }

    if (!SameTables(whole, chunked)) {
        Fail("chunked split differs from the split in one piece", input);
    }
    if (static_cast<std::size_t>(whole.count) != reference.Kept()) {
        Fail("line count differs from the reference reading", input);
    }
    for (std::size_t i = 0; i < reference.Kept(); ++i) {
        if (whole.lines[i] != reference.Line(i)) {
            Fail("a line differs from the reference reading", input);
        }
    }

    // The tables are equal line for line, so every lookup gives the same on both; the keys are
    // looked up on the one split in one piece.
    for (const std::string& key : keys) {
        const std::optional<std::uint16_t> got = Lookup(whole, key, message, error);
        const std::size_t index = reference.FirstLineWith(key);
        if (index == reference.Kept()) {
            if (got != std::uint16_t{1}) {
                Fail("a key no line holds did not give 1", input);
            }
            continue;
        }
        const std::string_view line = reference.Line(index);
        const std::string_view text = ReferenceValueText(line);
        if (halo::ValueText(line) != text) {
            Fail("ValueText differs from the value text by positions", input);
        }
        const std::optional<std::int32_t> number = halo::ParseInteger(text);
        if (number) {
            if (got != static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number))) {
                Fail("a lookup is not the low 16 bits of its value", input);
            }
            CheckReadsBack(*number, input);
        } else {
            if (got || !IsConversionMessage(error, text)) {
                Fail("a value that is not a number did not raise its conversion error", input);
            }
        }
    }
    return 0;
}
