#pragma once
// The zone editor's window on Win32: full screen on the primary screen, over a picture of it.
// Everything the editor does is the portable EditorController's (halozones/editor_controller.h);
// this window builds the controls, passes the pointer, the keys, the fields and the menu on,
// paints what the controller says (editor_painter.h) and shows its texts and questions. Its
// parts, by job:
//   zone_editor_window.cpp    the window, its controls, its timer and painting
//   zone_editor_input.cpp     the pointer and the keys
//   zone_editor_commands.cpp  the menu, the fields and what follows a command
//   zone_editor_saving.cpp    the boxes: the file, saving, "Save as" and quitting
// Another dialog (a settings dialog) goes in a file of its own, opened from a menu entry.

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "halozones/editor_controller.h"
#include "halozones/led_test_link.h"
#include "halozones/settings_storage.h"
#include "halozones/zone_document.h"
#include "platform/win32/common/win32_dialogs.h"
#include "platform/win32/halozones/editor_painter.h"
#include "platform/win32/halozones/screen_picture.h"

namespace halozones::win32 {

// The settings file Halovane reads: config.txt in the current directory.
inline constexpr char kConfigFileName[] = "config.txt";

class ZoneEditorWindow {
  public:
    explicit ZoneEditorWindow(HINSTANCE instance);
    ZoneEditorWindow(const ZoneEditorWindow&) = delete;
    ZoneEditorWindow& operator=(const ZoneEditorWindow&) = delete;

    // Reads config.txt (a file that cannot be used as it is gets its box), takes the first
    // picture, creates the window and shows it. False when the window cannot be made.
    bool Create();
    HWND Handle() const { return window_; }
    HACCEL Accelerators() const { return accelerators_; }
    // Handles a key meant for the fields before it is dispatched: Enter and Tab take the
    // typed value (Enter gives the keys back to the zones), Esc leaves the field. True when
    // the message was used.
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

    // zone_editor_input.cpp: the pointer and the keys.
    bool OnKeyDown(WPARAM key);
    void OnButtonUp(int x, int y);

    // zone_editor_commands.cpp: menu commands, the fields and what follows a change.
    void OnMenuCommand(WORD id);
    void RunCommand(Command command);
    void Take(WindowStep step);
    void ApplyLayout(std::size_t counts);
    // After any input: the fields, the LED menu marks, the trace and the picture follow.
    void Follow();
    void UpdateFields();
    void TakeField(int field);

    // zone_editor_saving.cpp.
    void AskOverwrite();
    void SaveAs();
    void AfterSave();
    bool ConfirmQuit();
    void Quit();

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
    LedTestLink leds_;
    EditorController editor_{document_, leds_};
    ScreenPicture picture_;
    EditorPainter painter_;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    std::string tracedMessage_;
    std::string tracedLedProblem_;

    int depthIndex_ = 1;  // 10 %
    int gapIndex_ = 0;    // none
    StripStart stripStart_ = StripStart::BySide;
    bool clockwise_ = true;
    bool closing_ = false;
};

}  // namespace halozones::win32
