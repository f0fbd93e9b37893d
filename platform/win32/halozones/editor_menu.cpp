/*
 * Builds the zone editor's pop-up menu and accelerator table from the editor's command and key
 * tables, and moves the menu's check marks. Editor commands get the id CommandId(command). Layout,
 * depth, gap, strip-start and direction entries use the header's fixed id bases plus an index, so
 * a WM_COMMAND id maps back to its table entry by subtraction. CreateEditorMenu starts with the
 * LEDs-off entry checked. ShowLayoutChoices and ShowLedMode update the bullets and checks on the
 * finished menu.
 */
#include "platform/win32/halozones/editor_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/common/gui.h"

namespace halozones::win32 {

namespace {

// Gives right, left, top, bottom in that order, so {4, 4, 3, 3} reads "4 right, 4 left, 3 top, 3
// bottom".
std::wstring CountsText(const SideCounts& counts) {
    return std::to_wstring(counts.right) + L" right, " + std::to_wstring(counts.left) + L" left, " +
           std::to_wstring(counts.top) + L" top, " + std::to_wstring(counts.bottom) + L" bottom";
}

// A menu entry for `command`, its shortcut after a tab.
void AddCommand(HMENU menu, Command command, const char* caption) {
    std::string text = caption;
    // A command with no shortcut shows its caption alone; after a tab, the menu aligns the keys at
    // the right.
    if (const std::string keys = ShortcutText(command); !keys.empty()) {
        text += "\t" + keys;
    }
    AppendMenuW(menu, MF_STRING, CommandId(command), halo::win32::Widen(text).c_str());
}

// Builds the layout counts, then the Depth, stand gap and strip start submenus; each submenu is
// attached with MF_POPUP, so destroying the parent menu destroys it too.
HMENU LayoutMenu() {
    HMENU layout = CreatePopupMenu();
    for (std::size_t i = 0; i < kLayoutCounts.size(); ++i) {
        AppendMenuW(layout, MF_STRING, kFirstLayout + i, CountsText(kLayoutCounts[i]).c_str());
    }
    AppendMenuW(layout, MF_SEPARATOR, 0, nullptr);
    HMENU depth = CreatePopupMenu();
    for (std::size_t i = 0; i < kLayoutDepths.size(); ++i) {
        AppendMenuW(depth, MF_STRING, kFirstDepth + i,
                    (std::to_wstring(kLayoutDepths[i]) + L" % deep").c_str());
    }
    AppendMenuW(layout, MF_POPUP, reinterpret_cast<UINT_PTR>(depth), L"&Depth");
    HMENU gap = CreatePopupMenu();
    for (std::size_t i = 0; i < kStandGaps.size(); ++i) {
        // A gap of 0 reads "No gap"; kStandGaps[2], 20, reads "20 % gap in the middle" under id
        // 402.
        const std::wstring text = kStandGaps[i] == 0
                                      ? std::wstring(L"No gap")
                                      : std::to_wstring(kStandGaps[i]) + L" % gap in the middle";
        AppendMenuW(gap, MF_STRING, kFirstGap + i, text.c_str());
    }
    AppendMenuW(layout, MF_POPUP, reinterpret_cast<UINT_PTR>(gap), L"Bottom &gap for a stand");
    HMENU start = CreatePopupMenu();
    // These ids run from kFirstStart to BottomLeft's id, the range ShowLayoutChoices treats as one
    // radio group.
    AppendMenuW(start, MF_STRING, kFirstStart + static_cast<int>(StripStart::BySide),
                L"As in the sample config.txt (by side)");
    AppendMenuW(start, MF_STRING, kFirstStart + static_cast<int>(StripStart::BottomRight),
                L"Bottom right corner");
    AppendMenuW(start, MF_STRING, kFirstStart + static_cast<int>(StripStart::TopRight),
                L"Top right corner");
    AppendMenuW(start, MF_STRING, kFirstStart + static_cast<int>(StripStart::TopLeft),
                L"Top left corner");
    AppendMenuW(start, MF_STRING, kFirstStart + static_cast<int>(StripStart::BottomLeft),
                L"Bottom left corner");
    AppendMenuW(start, MF_SEPARATOR, 0, nullptr);
    // The direction pair has its own two ids and forms a separate radio group.
    AppendMenuW(start, MF_STRING, kClockwise, L"Then &clockwise");
    AppendMenuW(start, MF_STRING, kCounterClockwise, L"Then co&unter-clockwise");
    AppendMenuW(layout, MF_POPUP, reinterpret_cast<UINT_PTR>(start), L"&Strip (LED 1) starts at");
    return layout;
}

// Maps the editor's own key to a Windows virtual-key code; a letter key's code is its uppercase
// ASCII value. A key not listed gives 0.
WORD VirtualKey(EditorKey key) {
    switch (key) {
        case EditorKey::Left:
            return VK_LEFT;
        case EditorKey::Right:
            return VK_RIGHT;
        case EditorKey::Up:
            return VK_UP;
        case EditorKey::Down:
            return VK_DOWN;
        case EditorKey::Tab:
            return VK_TAB;
        case EditorKey::Escape:
            return VK_ESCAPE;
        case EditorKey::Menu:
            return VK_APPS;
        case EditorKey::F5:
            return VK_F5;
        case EditorKey::A:
            return 'A';
        case EditorKey::L:
            return 'L';
        case EditorKey::Q:
            return 'Q';
        case EditorKey::S:
            return 'S';
        case EditorKey::T:
            return 'T';
        case EditorKey::Y:
            return 'Y';
        case EditorKey::Z:
            return 'Z';
    }
    return 0;
}

}  // namespace

HMENU CreateEditorMenu() {
    HMENU file = CreatePopupMenu();
    AddCommand(file, Command::Save, "&Save");
    AddCommand(file, Command::SaveAs, "Save &as...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AddCommand(file, Command::Quit, "&Quit");
    HMENU edit = CreatePopupMenu();
    AddCommand(edit, Command::Undo, "&Undo");
    AddCommand(edit, Command::Redo, "&Redo");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AddCommand(edit, Command::NextZone, "Select &next zone");
    AddCommand(edit, Command::SelectAll, "Select &all zones");
    AddCommand(edit, Command::Escape, "Select n&o zone");
    HMENU leds = CreatePopupMenu();
    AddCommand(leds, Command::LightZone, "&Light the selected zone");
    AddCommand(leds, Command::LiveColours, "Show live &colours");
    AppendMenuW(leds, MF_STRING, kLedsOff, L"LEDs &off");
    HMENU picture = CreatePopupMenu();
    AddCommand(picture, Command::RefreshPicture, "Take a &new picture");

    HMENU bar = CreatePopupMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(LayoutMenu()), L"&Layout");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(leds), L"LE&Ds");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(picture), L"&Picture");
    // Starts with the LED entries showing the Off mode.
    ShowLedMode(bar, LedMode::Off);
    return bar;
}

HACCEL CreateEditorAccelerators() {
    std::vector<ACCEL> keys;
    for (int i = 0; i < kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        const std::optional<KeyChord> chord = KeyFor(command);
        // Only chords with Ctrl, or F5, become accelerators; arrows, Tab, Escape and plain letters
        // are left to arrive as key messages.
        if (!chord || (!chord->ctrl && chord->key != EditorKey::F5)) {
            continue;
        }
        BYTE flags = FVIRTKEY;
        // For example, a Ctrl+Shift chord on S becomes FVIRTKEY | FCONTROL | FSHIFT with 'S'.
        flags |= chord->ctrl ? FCONTROL : 0;
        flags |= chord->shift ? FSHIFT : 0;
        keys.push_back({flags, VirtualKey(chord->key), CommandId(command)});
    }
    // Redo's second chord, Ctrl+Shift+Z.
    keys.push_back({FVIRTKEY | FCONTROL | FSHIFT, 'Z', CommandId(Command::Redo)});
    // The caller owns the returned table, which is null if creation fails.
    return CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

void ShowLayoutChoices(HMENU menu, int depthIndex, int gapIndex, StripStart start, bool clockwise) {
    // Bullets the chosen id and clears the rest of its range; MF_BYCOMMAND finds the ids inside
    // the submenus of menu.
    CheckMenuRadioItem(menu, kFirstStart, kFirstStart + static_cast<int>(StripStart::BottomLeft),
                       kFirstStart + static_cast<int>(start), MF_BYCOMMAND);
    CheckMenuRadioItem(menu, kClockwise, kCounterClockwise,
                       clockwise ? kClockwise : kCounterClockwise, MF_BYCOMMAND);
    // A depthIndex of 2 bullets id 302, the "15 % deep" entry; gapIndex works the same way on the
    // 400 range.
    CheckMenuRadioItem(menu, kFirstDepth, kFirstDepth + kLayoutDepths.size() - 1,
                       kFirstDepth + depthIndex, MF_BYCOMMAND);
    CheckMenuRadioItem(menu, kFirstGap, kFirstGap + kStandGaps.size() - 1, kFirstGap + gapIndex,
                       MF_BYCOMMAND);
}

void ShowLedMode(HMENU menu, LedMode mode) {
    // Each entry is checked only when mode is its own, so at most one of the three shows a check.
    CheckMenuItem(menu, CommandId(Command::LightZone),
                  MF_BYCOMMAND | (mode == LedMode::LightSelected ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CommandId(Command::LiveColours),
                  MF_BYCOMMAND | (mode == LedMode::LiveColours ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, kLedsOff,
                  MF_BYCOMMAND | (mode == LedMode::Off ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace halozones::win32
