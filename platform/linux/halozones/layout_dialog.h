#pragma once
// The "Layout" menu's dialog: the common layout from a count of zones per side, their depth and
// an optional gap in the middle of the bottom edge (halozones/common_layout.h).

#include <optional>

#include "halozones/common_layout.h"

class QWidget;

namespace halozones::qt {

// Asks for the layout, starting from `initial`. nullopt when the user cancels.
std::optional<CommonLayout> AskCommonLayout(QWidget* parent, const CommonLayout& initial);

}  // namespace halozones::qt
