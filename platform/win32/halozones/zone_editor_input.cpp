// The zone editor's keys and the end of a pointer drag: each key goes through the editor's one
// key table (CommandForKey): arrows move the selection by 1 %, Shift+arrows resize it, Tab and
// Shift+Tab select the next or previous zone in frame order, Esc drops a drag in progress or the
// selection, the menu key opens the menu. Ctrl keys and F5 arrive as accelerators.

#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

namespace {

std::optional<EditorKey> EditorKeyFor(WPARAM key) {
    switch (key) {
        case VK_LEFT:
            return EditorKey::Left;
        case VK_RIGHT:
            return EditorKey::Right;
        case VK_UP:
            return EditorKey::Up;
        case VK_DOWN:
            return EditorKey::Down;
        case VK_TAB:
            return EditorKey::Tab;
        case VK_ESCAPE:
            return EditorKey::Escape;
        case VK_APPS:
            return EditorKey::Menu;
        default:
            return std::nullopt;
    }
}

}  // namespace

void ZoneEditorWindow::OnButtonUp(int x, int y) {
    editor_.PointerReleased(x, y);
    if (GetCapture() == window_) {
        ReleaseCapture();
    }
    Follow();
}

bool ZoneEditorWindow::OnKeyDown(WPARAM key) {
    const std::optional<EditorKey> editorKey = EditorKeyFor(key);
    if (!editorKey) {
        return false;
    }
    const std::optional<Command> command =
        CommandForKey({*editorKey, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0});
    if (!command) {
        return false;
    }
    RunCommand(*command);
    return true;
}

}  // namespace halozones::win32
