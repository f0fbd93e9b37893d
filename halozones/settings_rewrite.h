#pragma once
// The new bytes of config.txt after the zone editor changed zones (and, after a common layout,
// "Channels"): only the values of the keys that changed are touched, every other byte of the
// file stays as it was.
//
// For each zone key whose value differs from what Halovane reads in the original:
// - The line Halovane takes the key from (the first line that contains it, by Halovane's own
//   line rules) gets its value text replaced, and nothing else of the line: spaces, tabs and
//   the note around the value stay. The number keeps its form: a sign "+", a hexadecimal
//   prefix ("$", "x", "X", "0x", "0X") with the case of its digits, and, when the old number
//   had leading zeros, its number of digits ("$0A" becomes "$32" for 50, "007" becomes "050",
//   "26" becomes "6").
// - When that line is also the first line of another key (one line holding two settings, or
//   a note that names another key), changing its value would change the other key too; a line
//   "Key = value;" of its own is put right before it instead, so Halovane finds the key there
//   first and the other key keeps its value.
// - A key the file does not have gets its line in a "Zones" block added at the end of the part
//   of the file Halovane reads (before a Ctrl-Z that ends the file, if any), after a line end
//   when the last line has none.
// New lines end like the file's lines do: CR LF when the file has any CR LF, otherwise LF.
//
// The result is then read back with Halovane's parser: every one of the 64 keys (and the light's)
// must read as intended (the changed zone keys their new values, every other key exactly as
// before), otherwise the rewrite fails and nothing should be written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halozones/zone_geometry.h"

namespace halozones {

enum class RewriteProblem {
    None,
    // The original is a file Halovane refuses; the editor does not rewrite it.
    Refused,
    // The rewritten bytes would not read back as intended (for example a file with more lines
    // than Halovane reads, so a new line would fall beyond its last read line).
    NotReadBack,
};

struct RewriteResult {
    RewriteProblem problem = RewriteProblem::None;
    std::string bytes;  // the whole new file when problem is None
    int changedKeys = 0;
};

// A key and the value it is to read.
struct KeyChange {
    std::string key;
    std::uint16_t value;
};

// The bytes of `original` with each key of `changes` set to its value by the rules above (keys
// that already read so are left alone); keys the file lacks go into a block headed by
// `blockTitle`. The keys are the 64 of AllSettingKeys and the light's (halovane/light_settings.h),
// all of which must read back as intended.
RewriteResult RewriteKeys(std::string_view original, const std::vector<KeyChange>& changes,
                          std::string_view blockTitle);

// The bytes of `original` with the zones set to `zones` (values 0..65535 are written as they
// are; the editor keeps them in 0..100) and, when given, "Channels" set to `channels` (the
// layout generator's), by the same rules as a zone key.
RewriteResult RewriteZones(std::string_view original, const ZoneSet& zones,
                           std::optional<std::uint16_t> channels = std::nullopt);

// A number in the form of an old value text: sign "+" kept ("-" dropped: the new value is not
// negative), hexadecimal prefix and digit case kept, zero-padded to the old digit count when
// the old number began with a zero.
std::string FormatLike(std::string_view oldText, std::uint16_t value);

}  // namespace halozones
