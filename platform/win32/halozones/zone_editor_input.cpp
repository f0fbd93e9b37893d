// The zone editor's keys and the end of a pointer drag: arrows move the selection by 1 %,
// Shift+arrows resize it, Tab and Shift+Tab select the next or previous zone in frame order,
// Esc drops a drag in progress or quits.

#include "platform/win32/halozones/editor_menu.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

void ZoneEditorWindow::OnButtonUp(int x, int y) {
    document_.PointerReleased(x, y);
    if (GetCapture() == window_) {
        ReleaseCapture();
    }
    Follow();
}

bool ZoneEditorWindow::OnKeyDown(WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    int dx = 0;
    int dy = 0;
    switch (key) {
        case VK_LEFT:
            dx = -1;
            break;
        case VK_RIGHT:
            dx = 1;
            break;
        case VK_UP:
            dy = -1;
            break;
        case VK_DOWN:
            dy = 1;
            break;
        case VK_TAB:
            document_.SelectNext(shift);
            Follow();
            return true;
        case VK_ESCAPE:
            if (document_.Dragging()) {
                document_.CancelPointer();
                Follow();
            } else {
                RunCommand(kQuit);
            }
            return true;
        case VK_APPS:
            OpenMenu(-1, -1);
            return true;
        default:
            return false;
    }
    if (shift) {
        document_.GrowSelection(dx, dy);
    } else {
        document_.MoveSelection(dx, dy);
    }
    Follow();
    return true;
}

}  // namespace halozones::win32
