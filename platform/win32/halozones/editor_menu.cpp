#include "platform/win32/halozones/editor_menu.h"

#include <string>

namespace halozones::win32 {

namespace {

std::wstring CountsText(const SideCounts& counts) {
    return std::to_wstring(counts.right) + L" right, " + std::to_wstring(counts.left) + L" left, " +
           std::to_wstring(counts.top) + L" top, " + std::to_wstring(counts.bottom) + L" bottom";
}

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
        const std::wstring text = kStandGaps[i] == 0
                                      ? std::wstring(L"No gap")
                                      : std::to_wstring(kStandGaps[i]) + L" % gap in the middle";
        AppendMenuW(gap, MF_STRING, kFirstGap + i, text.c_str());
    }
    AppendMenuW(layout, MF_POPUP, reinterpret_cast<UINT_PTR>(gap), L"Bottom &gap for a stand");
    return layout;
}

}  // namespace

HMENU CreateEditorMenu() {
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kSave, L"&Save\tCtrl+S");
    AppendMenuW(file, MF_STRING, kSaveAs, L"Save &as...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kQuit, L"&Quit\tEsc");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, kUndo, L"&Undo\tCtrl+Z");
    AppendMenuW(edit, MF_STRING, kRedo, L"&Redo\tCtrl+Y");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, kNextZone, L"Select &next zone\tTab");
    AppendMenuW(edit, MF_STRING, kSelectAll, L"Select &all zones\tCtrl+A");
    HMENU leds = CreatePopupMenu();
    AppendMenuW(leds, MF_STRING, kLightSelected, L"&Light the selected zone\tCtrl+T");
    AppendMenuW(leds, MF_STRING, kShowLiveColours, L"Show live &colours");
    AppendMenuW(leds, MF_STRING, kLedsOff, L"LEDs &off");
    HMENU picture = CreatePopupMenu();
    AppendMenuW(picture, MF_STRING, kRetakePicture, L"Take a &new picture\tF5");

    HMENU bar = CreatePopupMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(LayoutMenu()), L"&Layout");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(leds), L"LE&Ds");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(picture), L"&Picture");
    ShowLedMode(bar, kLedsOff);
    return bar;
}

HACCEL CreateEditorAccelerators() {
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'S', kSave},          {FVIRTKEY | FCONTROL, 'Z', kUndo},
        {FVIRTKEY | FCONTROL, 'Y', kRedo},          {FVIRTKEY | FCONTROL, 'A', kSelectAll},
        {FVIRTKEY | FCONTROL, 'T', kLightSelected}, {FVIRTKEY, VK_F5, kRetakePicture},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

void ShowLayoutChoices(HMENU menu, int depthIndex, int gapIndex) {
    CheckMenuRadioItem(menu, kFirstDepth, kFirstDepth + kLayoutDepths.size() - 1,
                       kFirstDepth + depthIndex, MF_BYCOMMAND);
    CheckMenuRadioItem(menu, kFirstGap, kFirstGap + kStandGaps.size() - 1, kFirstGap + gapIndex,
                       MF_BYCOMMAND);
}

void ShowLedMode(HMENU menu, WORD modeCommand) {
    CheckMenuRadioItem(menu, kLightSelected, kLedsOff, modeCommand, MF_BYCOMMAND);
}

}  // namespace halozones::win32
