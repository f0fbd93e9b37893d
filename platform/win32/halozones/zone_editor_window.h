#pragma once
// The zone editor's window on Win32: full screen on the primary screen, over a picture of it,
// showing the core's ZoneDocument (the zones of config.txt) and forwarding the pointer, the
// keys, the fields and the menu to it; plus the LED test, which lights the selected zone or
// shows the live colours on the strip.

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "halozones/settings_storage.h"
#include "halozones/test_frame.h"
#include "halozones/zone_colours.h"
#include "halozones/zone_document.h"
#include "platform/win32/common/win32_dialogs.h"
#include "platform/win32/halozones/editor_painter.h"
#include "platform/win32/halozones/led_test_link.h"
#include "platform/win32/halozones/screen_picture.h"

namespace halozones::win32 {

// The settings file Halovane reads: config.txt in the current directory.
inline constexpr char kConfigFileName[] = "config.txt";

enum class LedMode { Off, LightSelected, LiveColours };

class ZoneEditorWindow {
  public:
    explicit ZoneEditorWindow(HINSTANCE instance);
    ZoneEditorWindow(const ZoneEditorWindow&) = delete;
    ZoneEditorWindow& operator=(const ZoneEditorWindow&) = delete;

    // Reads config.txt (a file Halovane refuses gets Halovane's box), takes the first picture,
    // creates the window and shows it. False when the window cannot be made.
    bool Create();
    HWND Handle() const { return window_; }
    HACCEL Accelerators() const { return accelerators_; }
    // Handles a key meant for the fields before it is dispatched: Enter and Tab take the
    // typed value, Esc leaves the field. True when the message was used.
    bool PreTranslate(const MSG& message);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // zone_editor_window.cpp: the window, its timer, painting and closing.
    void OpenDocument();
    void CreateControls();
    // Opens the menu at (x, y) in window pixels; (-1, -1) under the panel's button.
    void OpenMenu(int x, int y);
    LRESULT OnPaint();
    void OnTimer();
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy();
    EditorView MakeView() const;
    std::string ZoneLine() const;
    std::string LedLine() const;

    // zone_editor_input.cpp: the pointer and the keys.
    bool OnKeyDown(WPARAM key);
    void OnButtonUp(int x, int y);

    // zone_editor_commands.cpp: menu commands, the fields and what follows a change.
    void RunCommand(WORD command);
    void ApplyLayout(std::size_t counts);
    // After any input: when the document's revision moved, the colours, fields, LED frame and
    // picture follow.
    void Follow();
    void UpdateFields();
    void TakeField(int field);
    void ShowMessage(std::string text);

    // zone_editor_saving.cpp.
    void Save();
    void SaveAs();
    void ShowSaveOutcome(const SaveOutcome& outcome, const std::string& target);
    bool ConfirmQuit();
    void Quit();

    // zone_editor_leds.cpp.
    void SetLedMode(LedMode mode);
    void SendLedFrame();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    int dpi_ = 96;
    int width_ = 0;
    int height_ = 0;
    PanelLayout panel_;
    std::array<HWND, 4> fields_{};
    halo::win32::ScopedFont fieldFont_;
    halo::win32::Win32Dialogs dialogs_;

    SystemSettingsStorage storage_;
    ZoneDocument document_{storage_};
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    ScreenPicture picture_;
    EditorPainter painter_;
    ZoneColours colours_{};
    LedTestLink leds_;
    LedMode ledMode_ = LedMode::Off;
    std::array<std::uint8_t, kMaxFrameLength> ledFrame_{};

    int depthIndex_ = 1;    // 10 %
    int gapIndex_ = 0;      // none
    std::string fileLine_;  // what is wrong with the file, when something is
    std::string message_;   // the last command's outcome
    unsigned ticks_ = 0;
    bool closing_ = false;
};

}  // namespace halozones::win32
