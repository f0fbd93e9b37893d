#include "platform/win32/halostart/halostart_window.h"

#include <algorithm>
#include <string_view>

#include "platform/win32/common/gui.h"
#include "platform/win32/halostart/halostart_resources.h"

namespace halostart::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";

// Control identifiers; neither is IDOK or IDCANCEL, so Enter and Escape stay without effect.
constexpr int kLabel1Id = 101;
constexpr int kButton1Id = 102;

// The layout, in pixels at 96 dots per inch.
constexpr int kLeft = 191;
constexpr int kTop = 121;
constexpr int kClientWidth = 192;
constexpr int kClientHeight = 90;
constexpr RECT kLabel1Bounds = {16, 8, 16 + 159, 8 + 24};
constexpr RECT kButton1Bounds = {40, 40, 40 + 105, 40 + 33};
constexpr int kFormFontHeight = 21;
constexpr int kLabel1FontHeight = 19;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

std::wstring Widen(std::string_view text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// A bold font with the given character height (not cell height) in pixels.
HFONT CreateBoldFont(const wchar_t* face, int character_height, BYTE charset) {
    return CreateFontW(-character_height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

}  // namespace

HalostartWindow::HalostartWindow(HINSTANCE instance, Win32LauncherPlatform& platform, TForm1& form)
    : instance_(instance),
      platform_(platform),
      form_(form),
      button1_caption_(Widen(kButton1Caption)) {
    if (const HDC screen = GetDC(nullptr)) {
        dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    form_font_ = CreateBoldFont(L"Arial Black", Scaled(kFormFontHeight), RUSSIAN_CHARSET);
    label1_font_ = CreateBoldFont(L"MS Sans Serif", Scaled(kLabel1FontHeight), DEFAULT_CHARSET);
    background_ = CreateSolidBrush(kBlack);
    hand_cursor_ = LoadCursorW(nullptr, IDC_HAND);
}

HalostartWindow::~HalostartWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    DeleteObject(form_font_);
    DeleteObject(label1_font_);
    DeleteObject(background_);
}

int HalostartWindow::Scaled(int pixels) const {
    return MulDiv(pixels, dpi_, 96);
}

int HalostartWindow::Run() {
    if (!Create()) {
        return 1;
    }
    form_.FormCreate();
    // The window is stored minimised: the program starts as just its taskbar button.
    ::ShowWindow(window_, SW_MINIMIZE);

    MSG message{};
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            break;
        }
        if (window_ != nullptr && IsDialogMessageW(window_, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Ended through FormDestroy: the window still exists, and destroying it runs the destroy
    // event once more.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    return got == -1 ? 1 : static_cast<int>(message.wParam);
}

bool HalostartWindow::Create() {
    const HICON icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(HALOSTART_ICON), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    const HICON small_icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(HALOSTART_ICON), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &halo::win32::OwnedWindowProc<HalostartWindow>;
    window_class.hInstance = instance_;
    window_class.hIcon = icon;
    window_class.hIconSm = small_icon;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background_;
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
        return false;
    }

    // No border and no caption bar; the system menu and minimise box let the taskbar button
    // minimise, restore and close it.
    const DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT bounds = {0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
    AdjustWindowRectEx(&bounds, style, FALSE, ex_style);
    const std::wstring caption = Widen(kWindowCaption);
    window_ = CreateWindowExW(ex_style, kWindowClass, caption.c_str(), style, kLeft, kTop,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr,
                              nullptr, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    platform_.SetMainWindow(window_);
    CreateControls();
    return true;
}

void HalostartWindow::CreateControls() {
    const std::wstring label1_caption = Widen(kLabel1Caption);
    label1_ = CreateWindowExW(
        0, L"STATIC", label1_caption.c_str(),
        WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY | SS_NOPREFIX, Scaled(kLabel1Bounds.left),
        Scaled(kLabel1Bounds.top), Scaled(kLabel1Bounds.right - kLabel1Bounds.left),
        Scaled(kLabel1Bounds.bottom - kLabel1Bounds.top), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabel1Id)), instance_, nullptr);
    SendMessageW(label1_, WM_SETFONT, reinterpret_cast<WPARAM>(label1_font_), FALSE);

    // The label sizes to its text, within the panel.
    if (const HDC dc = GetDC(label1_)) {
        const HGDIOBJ previous = SelectObject(dc, label1_font_);
        SIZE extent{};
        if (GetTextExtentPoint32W(dc, label1_caption.c_str(),
                                  static_cast<int>(label1_caption.size()), &extent)) {
            const int room = Scaled(kClientWidth) - Scaled(kLabel1Bounds.left);
            SetWindowPos(label1_, nullptr, 0, 0, std::min<int>(extent.cx, room), extent.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SelectObject(dc, previous);
        ReleaseDC(label1_, dc);
    }

    button1_ = CreateWindowExW(0, L"BUTTON", button1_caption_.c_str(),
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW,
                               Scaled(kButton1Bounds.left), Scaled(kButton1Bounds.top),
                               Scaled(kButton1Bounds.right - kButton1Bounds.left),
                               Scaled(kButton1Bounds.bottom - kButton1Bounds.top), window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton1Id)), instance_,
                               nullptr);
    SendMessageW(button1_, WM_SETFONT, reinterpret_cast<WPARAM>(form_font_), FALSE);
}

// A push button drawn by hand so that its caption can be red.
void HalostartWindow::DrawButton1(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    RECT face = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    RECT text = item.rcItem;
    if (pressed) {
        OffsetRect(&text, 1, 1);
    }
    const HGDIOBJ previous = SelectObject(dc, form_font_);
    const int previous_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previous_color = SetTextColor(dc, kRed);
    DrawTextW(dc, button1_caption_.c_str(), static_cast<int>(button1_caption_.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, previous_color);
    SetBkMode(dc, previous_mode);
    SelectObject(dc, previous);

    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT HalostartWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window_ == nullptr) {
        window_ = window;  // messages arrive before CreateWindowExW returns
    }
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wparam) == kLabel1Id && HIWORD(wparam) == STN_CLICKED) {
                form_.Label1Click();
            } else if (LOWORD(wparam) == kButton1Id && HIWORD(wparam) == BN_CLICKED) {
                form_.Button1Click();
            }
            return 0;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) == label1_) {
                const HDC dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, kBlue);
                SetBkColor(dc, kBlack);
                return reinterpret_cast<LRESULT>(background_);
            }
            break;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wparam) == label1_ && hand_cursor_ != nullptr) {
                SetCursor(hand_cursor_);
                return TRUE;
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item->CtlID == static_cast<UINT>(kButton1Id)) {
                DrawButton1(*item);
                return TRUE;
            }
            break;
        }
        case WM_SETFOCUS:
            // Button1 is first in the tab order and the only control that takes the focus.
            if (button1_ != nullptr) {
                SetFocus(button1_);
            }
            return 0;
        case WM_POWERBROADCAST:
            form_.PowerBroadcast(static_cast<std::uintptr_t>(wparam));
            return 0;
        case WM_DESTROY:
            platform_.MainWindowDestroying();
            form_.FormDestroy();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            window_ = nullptr;
            label1_ = nullptr;
            button1_ = nullptr;
            platform_.SetMainWindow(nullptr);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace halostart::win32
