/*
 * Rewrites config bytes key by key. RewriteKeys refuses any file the zone reader rejects. For the
 * others it finds, for each of the 70 read-back keys, the first raw line that contains the key and
 * what the parser reads for it. Each change becomes a Splice: the value is replaced, a line of its
 * own is inserted before a shared line, or a line goes into a block added at the end. Apply
 * stitches the splices into the original, and the result is parsed again and compared with the
 * expected readings.
 */
#include "halozones/settings_rewrite.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "halovane/light_settings.h"
#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halozones/raw_lines.h"
#include "halozones/zone_settings.h"

namespace halozones {

namespace {

constexpr std::size_t kLightKeyCount = 6;
// The 64 setting keys are followed by the six light keys, and every per-key array here is indexed
// by that layout.
constexpr std::size_t kKeyCount = 64 + kLightKeyCount;
// Marks a key that is found on no raw line; this value is never a valid line index.
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// One change to the file's bytes: [begin, end) replaced by `text` (an insertion when empty).
struct Splice {
    // Apply relies on splices not overlapping: it copies the original bytes from the previous end
    // up to each begin.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::size_t order = 0;  // keeps insertions at one place in the order they were made
};

struct Reading {
    bool valid = true;
    std::uint16_t value = 1;
    // The defaulted equality lets whole arrays of readings be compared with a single != after the
    // rewrite.
    bool operator==(const Reading&) const = default;
};

// The 64 keys of AllSettingKeys, then the light's keys.
std::array<std::string, kKeyCount> ReadBackKeys() {
    std::array<std::string, kKeyCount> keys;
    const std::array<std::string, 64> settings = AllSettingKeys();
    std::copy(settings.begin(), settings.end(), keys.begin());
    const std::array<std::string, kLightKeyCount> light = {
        halo::kSmoothingKey, halo::kBlackBordersKey, halo::kBorderLevelKey,
        halo::kGammaRedKey,  halo::kGammaGreenKey,   halo::kGammaBlueKey};
    std::copy(light.begin(), light.end(), keys.begin() + 64);
    return keys;
}

// What Halovane reads for each key of ReadBackKeys.
std::array<Reading, kKeyCount> ReadAllKeys(std::string_view bytes,
                                           const std::array<std::string, kKeyCount>& keys) {
    const auto table = std::make_unique<halo::LineTable>();
    halo::LineSplitter splitter(*table);
    splitter.Feed(bytes);
    splitter.Finish();
    std::array<Reading, kKeyCount> readings;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        // Both validity and value are stored, so a key whose value text is invalid and a key that
        // reads a number compare as different.
        const halo::KeyLookup found = halo::FindKey(*table, keys[i]);
        readings[i] = {found.valid, found.value};
    }
    return readings;
}

// This is a plain substring search, so a line whose note only mentions the key also counts; that
// is how one line can be the first line of several keys.
std::size_t FirstLineWith(const RawLines& raw, std::string_view key) {
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        if (raw.lines[i].text.find(key) != std::string::npos) {
            return i;
        }
    }
    return kNoLine;
}

std::string_view LineEndOf(std::string_view bytes) {
    // A single CR LF anywhere in the file makes every new line end in CR LF; otherwise new lines
    // end in LF.
    return bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// Example: key "Channels", value 8 and LF give "Channels = 8;\n".
std::string SettingLine(std::string_view key, std::uint16_t value, std::string_view lineEnd) {
    std::string line(key);
    line += " = ";
    line += std::to_string(value);
    line += ';';
    line += lineEnd;
    return line;
}

// The splice that replaces the value text of `line` with `value` in the same form, or in
// decimal when the old text was no number.
Splice ReplaceValue(const RawLine& line, std::uint16_t value, bool wasNumber = true) {
    const std::string_view text = halo::ValueText(line.text);
    // The offset comes from pointer arithmetic, so it holds only while ValueText returns a view
    // into line.text.
    const auto first = static_cast<std::size_t>(text.data() - line.text.data());
    const std::size_t last = first + text.size() - 1;  // a read value text is never empty
    // The at offsets map parser-visible characters back to the file, so the replaced range runs
    // from the value's first file byte to one past its last.
    return {line.at[first], line.at[last] + 1,
            wasNumber ? FormatLike(text, value) : std::to_string(value), 0};
}

std::string AddedBlock(std::string_view original, std::size_t readEnd, std::string_view title,
                       const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string block;
    // When the read part does not end in LF, one line end closes the last line and a second leaves
    // a blank line before the title. An empty read part gets neither, and the title "Zones" is
    // underlined with five dashes.
    if (readEnd > 0 && original[readEnd - 1] != '\n') {
        block += lineEnd;  // the last line had no line end
    }
    if (readEnd > 0) {
        block += lineEnd;
    }
    block += title;
    block += lineEnd;
    block += std::string(title.size(), '-');
    block += lineEnd;
    for (const std::string& line : lines) {
        block += line;
    }
    return block;
}

std::string Apply(std::string_view original, std::vector<Splice> splices) {
    // Splices are sorted by position; at the same position they keep the order they were made, so
    // inserted lines follow the change list.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
    });
    std::string out;
    out.reserve(original.size() + 64 * splices.size());
    std::size_t cursor = 0;
    for (const Splice& splice : splices) {
        // An insertion has end equal to begin, so the cursor skips no original byte.
        out.append(original.substr(cursor, splice.begin - cursor));
        out += splice.text;
        cursor = splice.end;
    }
    out.append(original.substr(cursor));
    return out;
}

}  // namespace

RewriteResult RewriteKeys(std::string_view original, const std::vector<KeyChange>& changes,
                          std::string_view blockTitle) {
    RewriteResult result;
    // A file the zone reader does not accept gets no bytes at all.
    if (!ReadZoneSettings(original).accepted) {
        result.problem = RewriteProblem::Refused;
        return result;
    }
    const std::array<std::string, kKeyCount> keys = ReadBackKeys();
    const RawLines raw = SplitLines(original);
    std::array<std::size_t, kKeyCount> firstLine{};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        firstLine[i] = FirstLineWith(raw, keys[i]);
    }
    // expected starts as the original's readings and is updated for each change, so at the end it
    // holds what the rewritten file must read.
    std::array<Reading, kKeyCount> expected = ReadAllKeys(original, keys);
    const std::string_view lineEnd = LineEndOf(original);

    std::vector<Splice> splices;
    std::vector<std::string> missing;
    for (const KeyChange& change : changes) {
        // index equals kKeyCount when the key is not one of the 70; such a change is skipped, as
        // is one the file already reads.
        const auto index = static_cast<std::size_t>(
            std::find(keys.begin(), keys.end(), change.key) - keys.begin());
        if (index == kKeyCount || expected[index] == Reading{true, change.value}) {
            continue;
        }
        ++result.changedKeys;
        // When the old value text was not a valid number, the new value is written in decimal
        // instead of being formatted like the old text.
        const bool wasNumber = expected[index].valid;
        // Because expected is updated here, a repeat of the same key with the same value later in
        // changes is skipped and counted once.
        expected[index] = {true, change.value};
        const std::size_t line = firstLine[index];
        if (line == kNoLine) {
            missing.push_back(SettingLine(change.key, change.value, lineEnd));
            continue;
        }
        // A line holding two keys, or one whose note names a second key, is the first line of both
        // keys. Replacing its value would change the other key's reading, so a line of its own is
        // inserted before it instead.
        const bool shared = std::count(firstLine.begin(), firstLine.end(), line) > 1;
        if (shared) {
            splices.push_back({raw.lines[line].start, raw.lines[line].start,
                               SettingLine(change.key, change.value, lineEnd), splices.size()});
        } else {
            splices.push_back(ReplaceValue(raw.lines[line], change.value, wasNumber));
        }
    }
    if (!missing.empty()) {
        // readEnd lies before a line starting with Ctrl-Z or past the last line the table can
        // hold. In the second case the parser never sees the block, and the read-back check below
        // reports NotReadBack.
        splices.push_back({raw.readEnd, raw.readEnd,
                           AddedBlock(original, raw.readEnd, blockTitle, missing, lineEnd),
                           splices.size()});
    }
    result.bytes = Apply(original, std::move(splices));
    // Any key that reads differently, whether changed or not, discards the bytes.
    if (ReadAllKeys(result.bytes, keys) != expected) {
        result.problem = RewriteProblem::NotReadBack;
        result.bytes.clear();
    }
    return result;
}

RewriteResult RewriteZones(std::string_view original, const ZoneSet& zones,
                           std::optional<std::uint16_t> channels) {
    std::vector<KeyChange> changes;
    if (channels) {
        changes.push_back({"Channels", *channels});
    }
    // Zone keys in file order (slot order, then _X, _Y, _W, _H), so new lines come out sorted.
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        for (const ZoneField field : kZoneFields) {
            changes.push_back({ZoneKey(zone, field), FieldValue(zones[zone], field)});
        }
    }
    return RewriteKeys(original, changes, "Zones");
}

std::string FormatLike(std::string_view oldText, std::uint16_t value) {
    std::string out;
    std::string_view rest = oldText;
    // A minus sign is dropped and a plus sign kept, because the new value is unsigned.
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        if (rest[0] == '+') {
            out += '+';
        }
        rest.remove_prefix(1);
    }
    std::size_t prefix = 0;
    // A "$", "x" or "X" prefix, or "0x" or "0X", marks hexadecimal; any other text is written in
    // decimal.
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    const std::string_view digits = rest.substr(prefix);
    std::string number;
    if (prefix > 0) {
        // Digits are lowercase only when the old digits contain some a-f and no A-F: "$ff" stays
        // lowercase, while "$Ff" and "$10" give uppercase.
        const bool lower =
            std::any_of(digits.begin(), digits.end(),
                        [](char c) { return c >= 'a' && c <= 'f'; }) &&
            std::none_of(digits.begin(), digits.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        const char* const alphabet = lower ? "0123456789abcdef" : "0123456789ABCDEF";
        unsigned remaining = value;
        // The do-while loop makes a value of 0 still produce one digit, "0".
        do {
            number.insert(number.begin(), alphabet[remaining % 16]);
            remaining /= 16;
        } while (remaining != 0);
    } else {
        number = std::to_string(value);
    }
    // Leading zeros stay when the old number had them ("007", "$00FF"): a column of fixed width.
    const bool padded = digits.size() > 1 && digits[0] == '0';
    // Padding never cuts digits: with old text "07" and value 250 the result is "250".
    if (padded && number.size() < digits.size()) {
        number.insert(0, digits.size() - number.size(), '0');
    }
    // The prefix is copied exactly as written, so "0X" stays "0X".
    out.append(rest.substr(0, prefix));
    out += number;
    return out;
}

}  // namespace halozones
