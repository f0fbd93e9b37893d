#pragma once
// The texts of the programs' boxes in the user's language. They are made in English by the
// portable cores and the Linux layer's libraries, which know nothing of Qt; the box translates
// them as it shows them. A text is matched line by line against a table of English patterns
// whose variable parts (a file name, a number, the system's reason) are "%1", "%2", ...; a
// matched line is shown as the pattern's translation with the same parts put back, themselves
// translated when they are texts of the table. A line that matches no pattern is shown as it
// is.

#include <QString>

#include <string_view>

namespace halo::qt {

// The catalogue context of the box texts.
inline constexpr char kShownTextContext[] = "ShownText";

// `text` (UTF-8) in the language of the installed catalogue.
QString TranslateShownText(std::string_view text);

}  // namespace halo::qt
