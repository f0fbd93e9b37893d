/*
 * Runs the zone editor's full-screen popup window. Create opens config.txt and takes the first
 * screen picture before the window exists, sizes the window to that picture, then builds the menu,
 * accelerators, painter fonts, panel and the four number fields. HandleMessage turns mouse, key,
 * command and timer messages into calls on the controller (editor_) and on document_, and most of
 * its paths end in Follow, which updates the fields, menu marks and trace and asks for a repaint.
 * OnPaint hands the view built by MakeView to the painter. The timer and Follow stop doing
 * anything once Quit or OnDestroy sets closing_.
 */
#include "platform/win32/halozones/zone_editor_window.h"

#include <windowsx.h>

#include <algorithm>
#include <bit>

#include "common/trace_log.h"
#include "link/driver_library.h"
#include "platform/win32/common/gui.h"
#include "platform/win32/common/owned_window.h"
#include "platform/win32/halozones/editor_menu.h"

namespace halozones::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"HalozonesMainWindow";
constexpr UINT_PTR kRefreshTimerId = 1;
constexpr int kIconResource = 1;
// TakeField finds a field's index by subtracting kFirstField, so id 503 is W.
constexpr int kFirstField = 501;  // X, Y, W, H: 501 .. 504
constexpr int kOpenMenu = 510;

}  // namespace

ZoneEditorWindow::ZoneEditorWindow(HINSTANCE instance)
    : instance_(instance),
      // The vendor's ftd2xx.dll, loaded as Halovane loads it, when an LED test first needs it.
      leds_([](halo::MessageDialogs& reports) { return halo::LoadDriverLibrary(reports); }) {}

void ZoneEditorWindow::OpenDocument() {
    // By its full name, which the panel shows (which config.txt is edited is never in doubt).
    char full[MAX_PATH] = {};
    // GetFullPathNameA returns 0 on failure and a size of MAX_PATH or more when the buffer is too
    // small; either way the bare name is used.
    const DWORD length = GetFullPathNameA(kConfigFileName, MAX_PATH, full, nullptr);
    const std::string path = length > 0 && length < MAX_PATH ? full : kConfigFileName;
    const OpenState state = document_.Open(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The read-only bit only counts for a file that opened; a failed attribute query reads as
    // writable.
    const bool readOnly = state == OpenState::Ok && attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A file Halovane refuses gets Halovane's own box; one that cannot be read, the editor's.
    if (const std::optional<OpenBox> box = editor_.FileOpened(readOnly)) {
        dialogs_.ShowError(box->caption, box->text);
    }
}

bool ZoneEditorWindow::Create() {
    dpi_ = halo::win32::SystemDpi();
    OpenDocument();
    picture_.Open();  // before the window shows: the first picture is the desktop itself
    // A zero width or height from the capture falls back to the primary screen's size from the
    // system metrics.
    width_ = picture_.Width() > 0 ? picture_.Width() : GetSystemMetrics(SM_CXSCREEN);
    height_ = picture_.Height() > 0 ? picture_.Height() : GetSystemMetrics(SM_CYSCREEN);
    // The document gets the screen's size; typed values past its edge are cut (see TakeField).
    document_.SetScreen({static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_)});

    HICON icon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
    if (!halo::win32::RegisterWindowClass<ZoneEditorWindow>({
            .name = kWindowClass,
            .instance = instance_,
            .icon = icon,
            .smallIcon = icon,
            .cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)),  // IDC_ARROW
            .background = nullptr,  // every pixel is painted from the back buffer
        })) {
        return false;
    }
    // The menu opens from the panel's button, the right mouse button or the menu key, so the
    // client area is the whole screen and its pixels are the screen's.
    window_ = halo::win32::CreateOwnedWindow(*this, {.className = kWindowClass,
                                                     .title = L"Halozones",
                                                     .style = WS_POPUP | WS_CLIPCHILDREN,
                                                     .exStyle = WS_EX_APPWINDOW,
                                                     .clientWidth = width_,
                                                     .clientHeight = height_,
                                                     .instance = instance_});
    if (window_ == nullptr) {
        return false;
    }
    menu_ = CreateEditorMenu();
    ShowLayoutChoices(menu_, depthIndex_, gapIndex_, stripStart_, clockwise_);
    accelerators_ = CreateEditorAccelerators();
    painter_.Prepare(dpi_);
    panel_ = MakePanelLayout(width_, height_, dpi_);
    // Needs panel_ to be built first, because the fields and the Menu button are placed at its
    // rectangles.
    CreateControls();
    // Runs before ShowWindow, as ScreenPicture requires; when the system cannot leave the window
    // out, the picture stays the one taken before the window existed.
    picture_.ExcludeWindow(window_);
    editor_.PictureChanged(picture_.Pixels());
    Follow();
    // The refresh timer's period is the controller's tick, so pictures and ticks arrive together
    // in OnTimer.
    SetTimer(window_, kRefreshTimerId, EditorController::kTickMs, nullptr);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(window_);
    halo::TraceLine({"zones editor shown"});
    return true;
}

void ZoneEditorWindow::CreateControls() {
    fieldFont_ = halo::win32::CreatePixelFont({L"Tahoma", 14, false, false, DEFAULT_CHARSET}, dpi_);
    const auto make = [this](const wchar_t* kind, DWORD style, DWORD exStyle, const RECT& box,
                             int id) {
        HWND control =
            CreateWindowExW(exStyle, kind, L"", WS_CHILD | WS_VISIBLE | style, box.left, box.top,
                            box.right - box.left, box.bottom - box.top, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fieldFont_.Get()), FALSE);
        return control;
    };
    for (int i = 0; i < 4; ++i) {
        fields_[i] = make(L"EDIT", ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, panel_.fields[i],
                          kFirstField + i);
        // Three digits give values up to 999; ES_NUMBER keeps typed input to digits, so a typed
        // value has no sign.
        SendMessageW(fields_[i], EM_SETLIMITTEXT, 3, 0);
    }
    SetWindowTextW(make(L"BUTTON", BS_PUSHBUTTON, 0, panel_.menuButton, kOpenMenu), L"Menu");
}

void ZoneEditorWindow::OpenMenu(int x, int y) {
    POINT at{x, y};
    if (x == -1 && y == -1) {  // from the keyboard: under the panel's button
        at = {panel_.menuButton.left, panel_.menuButton.bottom};
    }
    ClientToScreen(window_, &at);
    // TPM_RIGHTBUTTON lets the right button pick items too, since a right click can open the menu;
    // the chosen item arrives as WM_COMMAND with lParam 0.
    TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_,
                   nullptr);
}

// Catches Enter, Tab and Esc pressed in one of the four fields before the edit control sees them;
// true makes the message loop skip translation and dispatch.
bool ZoneEditorWindow::PreTranslate(const MSG& message) {
    if (message.message != WM_KEYDOWN) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (message.hwnd != fields_[i]) {
            continue;
        }
        if (message.wParam == VK_RETURN || message.wParam == VK_TAB) {
            TakeField(i);
            // Tab commits and moves on, wrapping from H (3) back to X (0); Enter commits and hands
            // the keys back to the zones.
            SetFocus(message.wParam == VK_TAB ? fields_[(i + 1) % 4] : window_);
            return true;
        }
        if (message.wParam == VK_ESCAPE) {
            SetFocus(window_);
            UpdateFields();
            return true;
        }
    }
    return false;
}

LRESULT ZoneEditorWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_ == nullptr) {
        window_ = window;  // messages arrive before CreateWindowExW returns
    }
    // GET_X_LPARAM keeps the sign, so a captured drag past the window's left edge gives a negative
    // x; the values only mean something for the mouse messages.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_PAINT:
            return OnPaint();
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_TIMER:
            OnTimer();
            return 0;
        case WM_COMMAND:
            // The Menu button, the fields' notifications and menu commands all arrive here; a menu
            // item or accelerator comes with lParam 0, a control with its own window.
            if (LOWORD(wParam) == kOpenMenu) {
                SetFocus(window_);  // the keys go back to the zones after the menu
                OpenMenu(-1, -1);
            } else if (lParam == 0) {
                OnMenuCommand(LOWORD(wParam));
            } else if (HIWORD(wParam) == EN_KILLFOCUS) {
                // Leaving a field by mouse click commits it too, as Enter and Tab do.
                TakeField(LOWORD(wParam) - kFirstField);
            }
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window_);
            // Capture keeps the moves and the button-up coming while a drag leaves the window;
            // OnButtonUp releases it.
            SetCapture(window_);
            editor_.PointerPressed(x, y, (wParam & MK_CONTROL) != 0);
            Follow();
            return 0;
        case WM_MOUSEMOVE:
            editor_.PointerMoved(x, y);
            Follow();
            return 0;
        case WM_LBUTTONUP:
            OnButtonUp(x, y);
            return 0;
        case WM_RBUTTONUP:
            OpenMenu(x, y);
            return 0;
        case WM_KEYDOWN:
            // Keys that are not the editor's go on to DefWindowProcW.
            return OnKeyDown(wParam) ? 0 : DefWindowProcW(window, message, wParam, lParam);
        case WM_SETCURSOR:
            return OnSetCursor(wParam, lParam);
        case WM_CLOSE:
            // Returning 0 without DefWindowProcW keeps the window open when ConfirmQuit says stay.
            if (ConfirmQuit()) {
                Quit();
            }
            return 0;
        case WM_DESTROY:
            return OnDestroy();
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT ZoneEditorWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    // The whole window is drawn each time, not only the invalid part.
    painter_.Paint(dc, width_, height_, MakeView());
    EndPaint(window_, &paint);
    return 0;
}

EditorView ZoneEditorWindow::MakeView() const {
    EditorView view;
    view.picture = &picture_.Pixels();
    view.editor = &editor_;
    // The band comes as x, y, width, height, while RECT wants right and bottom: 10, 20, 30, 40
    // becomes 10, 20, 40, 60.
    if (const std::optional<PixelRect> band = document_.Band()) {
        view.band = RECT{band->X, band->Y, band->X + band->W, band->Y + band->H};
    }
    view.panel = &panel_;
    view.title = editor_.Title();
    // The order matches EditorView::lines; the painter leaves out the empty ones.
    view.lines = {editor_.ZoneLine(),
                  picture_.Paused() ? picture_.PauseReason() : "Live picture of the screen.",
                  editor_.OffScreenLine(),
                  editor_.LedLine(),
                  editor_.FileLine(),
                  editor_.Message(),
                  EditorController::KeyHints()};
    return view;
}

void ZoneEditorWindow::OnTimer() {
    if (closing_) {
        return;
    }
    // A new picture four times a second: the window is left out of it (ExcludeWindow).
    picture_.Refresh();
    editor_.PictureChanged(picture_.Pixels());
    editor_.Tick();
    Follow();
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT ZoneEditorWindow::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // Only the client area of this window gets the editor's cursors; the fields, the button and
    // the non-client area keep their own through DefWindowProcW.
    if (reinterpret_cast<HWND>(wParam) != window_ || LOWORD(lParam) != HTCLIENT) {
        return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
    }
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(window_, &at);
    LPCWSTR cursor = MAKEINTRESOURCEW(32512);  // IDC_ARROW
    // The shape follows the zone part under the pointer: the body takes the four-way arrow, edges
    // and corners the matching two-way ones.
    switch (document_.PartAt(at.x, at.y)) {
        case ZonePart::Body:
            cursor = MAKEINTRESOURCEW(32646);
            break;  // IDC_SIZEALL
        case ZonePart::Left:
        case ZonePart::Right:
            cursor = MAKEINTRESOURCEW(32644);
            break;  // IDC_SIZEWE
        case ZonePart::Top:
        case ZonePart::Bottom:
            cursor = MAKEINTRESOURCEW(32645);
            break;  // IDC_SIZENS
        case ZonePart::TopLeft:
        case ZonePart::BottomRight:
            cursor = MAKEINTRESOURCEW(32642);
            break;  // IDC_SIZENWSE
        case ZonePart::TopRight:
        case ZonePart::BottomLeft:
            cursor = MAKEINTRESOURCEW(32643);
            break;  // IDC_SIZENESW
        case ZonePart::None:
            break;
    }
    SetCursor(LoadCursorW(nullptr, cursor));
    // TRUE tells Windows the cursor is already set.
    return TRUE;
}

LRESULT ZoneEditorWindow::OnDestroy() {
    // Set first, so a timer message still queued or a Follow during teardown does nothing.
    closing_ = true;
    KillTimer(window_, kRefreshTimerId);
    // The LEDs go off here as well as in Quit, so they are also switched off when the window is
    // destroyed another way.
    editor_.SetLedMode(LedMode::Off);
    // Ends the GetMessageW loop in WinMain.
    PostQuitMessage(0);
    return 0;
}

}  // namespace halozones::win32
