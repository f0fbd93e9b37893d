#pragma once
// Halovane's main window as designed at 96 DPI: where each control sits, its colours, fonts,
// texts and slider settings. The Win32 and the Qt window are both built from this one
// description, so that the program looks the same on either system.

#include "common/window_layout.h"

namespace halovane::layout {

using halo::layout::Box;
using halo::layout::Rgb;
using halo::layout::TranslatableText;

// The catalogue context of the window's texts on Linux.
inline constexpr char kTextContext[] = "HalovaneWindow";

inline constexpr Rgb kGray{128, 128, 128};
inline constexpr Rgb kMaroon{128, 0, 0};
inline constexpr Rgb kSkyBlue{166, 202, 240};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kLime{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// The window's place on the screen and the size of its client area.
inline constexpr Box kWindow{199, 123, 225, 462};
inline constexpr Rgb kWindowBackground = kGray;

// Every text is in the "MS Sans Serif" face (or the nearest installed one), bold.
struct Font {
    int pixelHeight;
    bool bold;
    bool underline;
};
inline constexpr Font kWindowFont{16, true, false};
inline constexpr Font kBigFont{32, true, false};
inline constexpr Font kBigUnderlinedFont{32, true, true};

// A label's text colour: black, or the system's colour for window text.
enum class TextColour { Black, WindowText };

// What each label whose text never changes is; the numbers are the labels' places (1 to 4),
// which the Windows window also uses for the controls' ids.
enum class LabelRole { Brightness = 1, Close = 2, Minimize = 3, Saturation = 4 };

// The four labels whose text never changes, in the order they are made.
struct FixedLabel {
    LabelRole role;
    const char* text;  // UTF-8
    Box box;
    Font font;
    bool hasBackground;  // false: the window's background shows through
    Rgb background;
    TextColour textColour;
    bool centred;
    bool sizeToText;  // the label takes its text's size, from its top left corner
};
inline constexpr FixedLabel kFixedLabels[4] = {
    {LabelRole::Close,
     "x",
     {120, 8, 89, 41},
     kBigFont,
     true,
     kMaroon,
     TextColour::Black,
     true,
     false},
    {LabelRole::Minimize,
     "__",
     {16, 8, 89, 41},
     kBigUnderlinedFont,
     true,
     kSkyBlue,
     TextColour::WindowText,
     true,
     false},
    // "Brightness" and "Saturation" in Russian; the Linux programs show them in the user's
    // language.
    {LabelRole::Brightness,
     TranslatableText("HalovaneWindow", "\u042F\u0440\u043A\u043E\u0441\u0442\u044C"),
     {56, 64, 72, 20},
     kWindowFont,
     false,
     {},
     TextColour::Black,
     false,
     true},
    {LabelRole::Saturation,
     TranslatableText("HalovaneWindow",
                      "\u041D\u0430\u0441\u044B\u0449\u0435\u043D\u043D\u043E\u0441\u0442\u044C"),
     {24, 136, 128, 20},
     kWindowFont,
     false,
     {},
     TextColour::Black,
     false,
     true},
};

// The value labels: the three gains, then brightness and saturation: black centred
// numbers in the window font.
struct ValueLabel {
    Box box;
    bool hasBackground;  // false: the window's background shows through
    Rgb background;
};
inline constexpr ValueLabel kValueLabels[5] = {
    {{16, 424, 41, 25}, true, kRed},   {{88, 424, 41, 25}, true, kLime},
    {{160, 424, 41, 25}, true, kBlue}, {{136, 64, 47, 20}, false, {}},
    {{160, 136, 47, 20}, false, {}},
};

// The sliders, in tab order (Slider's order).
struct TrackBar {
    Box box;
    bool vertical;
    int position;  // at start-up, before the settings are applied
};
inline constexpr TrackBar kTrackBars[5] = {
    {{8, 80, 209, 45}, false, 1},     {{8, 152, 209, 49}, false, 1},
    {{16, 208, 49, 209}, true, 128},  {{88, 208, 49, 209}, true, 128},
    {{160, 208, 49, 209}, true, 128},
};
// Every slider runs 0..255 with a tick every 10, arrow keys step by 1 and page keys by 2.
inline constexpr int kTrackBarMinimum = 0;
inline constexpr int kTrackBarMaximum = 255;
inline constexpr int kTrackBarTickFrequency = 10;
inline constexpr int kTrackBarLineSize = 1;
inline constexpr int kTrackBarPageSize = 2;

}  // namespace halovane::layout
