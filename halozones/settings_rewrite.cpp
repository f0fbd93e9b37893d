#include "halozones/settings_rewrite.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halozones/raw_lines.h"
#include "halozones/zone_settings.h"

namespace halozones {

namespace {

constexpr std::size_t kKeyCount = 64;
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// One change to the file's bytes: [begin, end) replaced by `text` (an insertion when empty).
struct Splice {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::size_t order = 0;  // keeps insertions at one place in the order they were made
};

struct Reading {
    bool valid = true;
    std::uint16_t value = 1;
    bool operator==(const Reading&) const = default;
};

// What Halovane reads for each of the 64 keys (in AllSettingKeys order).
std::array<Reading, kKeyCount> ReadAllKeys(std::string_view bytes,
                                           const std::array<std::string, kKeyCount>& keys) {
    const auto table = std::make_unique<halo::LineTable>();
    halo::LineSplitter splitter(*table);
    splitter.Feed(bytes);
    splitter.Finish();
    std::array<Reading, kKeyCount> readings;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const halo::KeyLookup found = halo::FindKey(*table, keys[i]);
        readings[i] = {found.valid, found.value};
    }
    return readings;
}

std::size_t FirstLineWith(const RawLines& raw, std::string_view key) {
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        if (raw.lines[i].text.find(key) != std::string::npos) {
            return i;
        }
    }
    return kNoLine;
}

std::string_view LineEndOf(std::string_view bytes) {
    return bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::string SettingLine(std::string_view key, std::uint16_t value, std::string_view lineEnd) {
    std::string line(key);
    line += " = ";
    line += std::to_string(value);
    line += ';';
    line += lineEnd;
    return line;
}

// The splice that replaces the value text of `line` with `value` in the same form.
Splice ReplaceValue(const RawLine& line, std::uint16_t value) {
    const std::string_view text = halo::ValueText(line.text);
    const auto first = static_cast<std::size_t>(text.data() - line.text.data());
    const std::size_t last = first + text.size() - 1;  // a read value text is never empty
    return {line.at[first], line.at[last] + 1, FormatLike(text, value), 0};
}

std::string ZonesBlock(std::string_view original, std::size_t readEnd,
                       const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string block;
    if (readEnd > 0 && original[readEnd - 1] != '\n') {
        block += lineEnd;  // the last line had no line end
    }
    if (readEnd > 0) {
        block += lineEnd;
    }
    block += "Zones";
    block += lineEnd;
    block += "-----";
    block += lineEnd;
    for (const std::string& line : lines) {
        block += line;
    }
    return block;
}

std::string Apply(std::string_view original, std::vector<Splice> splices) {
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
    });
    std::string out;
    out.reserve(original.size() + 64 * splices.size());
    std::size_t cursor = 0;
    for (const Splice& splice : splices) {
        out.append(original.substr(cursor, splice.begin - cursor));
        out += splice.text;
        cursor = splice.end;
    }
    out.append(original.substr(cursor));
    return out;
}

}  // namespace

RewriteResult RewriteZones(std::string_view original, const ZoneSet& zones,
                           std::optional<std::uint16_t> channels) {
    RewriteResult result;
    const ZoneSettings before = ReadZoneSettings(original);
    if (!before.accepted) {
        result.problem = RewriteProblem::Refused;
        return result;
    }
    const std::array<std::string, kKeyCount> keys = AllSettingKeys();
    const RawLines raw = SplitLines(original);
    std::array<std::size_t, kKeyCount> firstLine{};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        firstLine[i] = FirstLineWith(raw, keys[i]);
    }
    std::array<Reading, kKeyCount> expected = ReadAllKeys(original, keys);
    const std::string_view lineEnd = LineEndOf(original);

    std::vector<Splice> splices;
    std::vector<std::string> missing;
    const auto change = [&](const std::string& key, std::uint16_t value) {
        ++result.changedKeys;
        const auto index =
            static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
        expected[index] = {true, value};
        const std::size_t line = firstLine[index];
        if (line == kNoLine) {
            missing.push_back(SettingLine(key, value, lineEnd));
            return;
        }
        const bool shared = std::count(firstLine.begin(), firstLine.end(), line) > 1;
        if (shared) {
            splices.push_back({raw.lines[line].start, raw.lines[line].start,
                               SettingLine(key, value, lineEnd), splices.size()});
        } else {
            splices.push_back(ReplaceValue(raw.lines[line], value));
        }
    };
    if (channels && *channels != before.channels) {
        change("Channels", *channels);
    }
    // Zone keys in file order (slot order, then _X, _Y, _W, _H), so new lines come out sorted.
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        for (const ZoneField field : kZoneFields) {
            const std::uint16_t value = FieldValue(zones[zone], field);
            if (value != FieldValue(before.zones[zone], field)) {
                change(ZoneKey(zone, field), value);
            }
        }
    }
    if (!missing.empty()) {
        splices.push_back({raw.readEnd, raw.readEnd,
                           ZonesBlock(original, raw.readEnd, missing, lineEnd), splices.size()});
    }
    result.bytes = Apply(original, std::move(splices));
    if (ReadAllKeys(result.bytes, keys) != expected) {
        result.problem = RewriteProblem::NotReadBack;
        result.bytes.clear();
    }
    return result;
}

std::string FormatLike(std::string_view oldText, std::uint16_t value) {
    std::string out;
    std::string_view rest = oldText;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        if (rest[0] == '+') {
            out += '+';
        }
        rest.remove_prefix(1);
    }
    std::size_t prefix = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    const std::string_view digits = rest.substr(prefix);
    std::string number;
    if (prefix > 0) {
        const bool lower =
            std::any_of(digits.begin(), digits.end(),
                        [](char c) { return c >= 'a' && c <= 'f'; }) &&
            std::none_of(digits.begin(), digits.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        const char* const alphabet = lower ? "0123456789abcdef" : "0123456789ABCDEF";
        unsigned remaining = value;
        do {
            number.insert(number.begin(), alphabet[remaining % 16]);
            remaining /= 16;
        } while (remaining != 0);
    } else {
        number = std::to_string(value);
    }
    // Leading zeros stay when the old number had them ("007", "$00FF"): a column of fixed width.
    const bool padded = digits.size() > 1 && digits[0] == '0';
    if (padded && number.size() < digits.size()) {
        number.insert(0, digits.size() - number.size(), '0');
    }
    out.append(rest.substr(0, prefix));
    out += number;
    return out;
}

}  // namespace halozones
