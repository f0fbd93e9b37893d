/*
 * Builds and runs Halostart's main window. Run registers the class, creates the borderless panel
 * with its label and owner-drawn close button, starts the app and pumps messages until a quit
 * message arrives. HandleMessage turns label clicks, button clicks and power events into calls on
 * HalostartApp, colours the label blue on black and paints the button's red caption. The fonts,
 * brush and hand cursor are made in the constructor, before any window exists, because the
 * controls and the paint handlers use them. WM_DESTROY tells the platform and the app and posts
 * the quit; WM_NCDESTROY nulls every handle, so Run and the destructor never destroy the window
 * twice.
 */
#include "platform/win32/halostart/halostart_window.h"

#include <string_view>

#include "platform/win32/common/controls.h"
#include "platform/win32/common/gui.h"
#include "platform/win32/common/owned_window.h"
#include "platform/win32/halostart/halostart_resources.h"

namespace halostart::win32 {
namespace {

using halo::win32::Scale;
using halo::win32::Widen;

// The name registered in Create and used again to create the window; the two must match.
constexpr wchar_t kWindowClass[] = L"HalostartMainWindow";

// Control identifiers; neither is IDOK or IDCANCEL, so Enter and Escape stay without effect.
constexpr int kWebAddressId = 101;
// Both ids come back in WM_COMMAND's low word, which is how HandleMessage tells the two controls
// apart.
constexpr int kCloseButtonId = 102;

// The layout, in pixels at 96 dots per inch.
constexpr int kLeft = 191;
// The window's top-left corner is passed to CreateOwnedWindow unscaled, unlike the client size and
// the control bounds.
constexpr int kTop = 121;
// Client size, converted by Scale for dpi_ in Create.
constexpr int kClientWidth = 192;
constexpr int kClientHeight = 90;
// Written as origin plus size, so right and bottom are left+width and top+height; CreateControls
// subtracts them back to 159 by 24 for the label and 105 by 33 for the button.
constexpr RECT kWebAddressBounds = {16, 8, 16 + 159, 8 + 24};
constexpr RECT kCloseButtonBounds = {40, 40, 40 + 105, 40 + 33};
// Heights in pixels at 96 dpi, handed together with dpi_ to CreatePixelFont.
constexpr int kFormFontHeight = 21;
constexpr int kWebAddressFontHeight = 19;

// Black fills the window and the label's background, red is the button caption, blue is the label
// text.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace

// Members start in declaration order, and dpi_ is declared before both fonts, so it is already set
// when they are made with it.
HalostartWindow::HalostartWindow(HINSTANCE instance, Win32LauncherPlatform& platform,
                                 HalostartApp& app)
    : instance_(instance),
      platform_(platform),
      app_(app),
      dpi_(halo::win32::SystemDpi()),
      form_font_(halo::win32::CreatePixelFont(
          {L"Arial Black", kFormFontHeight, true, false, RUSSIAN_CHARSET}, dpi_)),
      label1_font_(halo::win32::CreatePixelFont(
          {L"MS Sans Serif", kWebAddressFontHeight, true, false, DEFAULT_CHARSET}, dpi_)),
      background_(CreateSolidBrush(kBlack)),
      hand_cursor_(LoadCursorW(nullptr, IDC_HAND)),
      button1_caption_(Widen(kCloseCaption)) {}

// After a normal Run, window_ is already null, because Run destroys the window and WM_NCDESTROY
// clears the field; this covers a window that Run never destroyed.
HalostartWindow::~HalostartWindow() {
    // The window goes before the fonts and the brush it draws with.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

int HalostartWindow::Run() {
    // Returns 1 without starting the app when the class or the window cannot be made.
    if (!Create()) {
        return 1;
    }
    // The app starts only after Create has handed the window to the platform through
    // SetMainWindow.
    app_.Start();
    // The window is stored minimised: the program starts as just its taskbar button.
    ::ShowWindow(window_, SW_MINIMIZE);

    // Tab and the arrow keys move among the controls as in a dialog box while the window lives
    // (window_ is null once it has been destroyed).
    const int exit_code = halo::win32::RunMessageLoop(&window_);
    // Ended through Shutdown: the window still exists, and destroying it runs the destroy
    // event once more.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    return exit_code;
}

bool HalostartWindow::Create() {
    // A failed load gives a null icon, which is passed on as it is.
    const HICON icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(HALOSTART_ICON), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    const HICON small_icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(HALOSTART_ICON), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

    // The class's background is the black brush owned by background_, which therefore has to
    // outlive the window; the destructor destroys the window before the members are released.
    if (!halo::win32::RegisterWindowClass<HalostartWindow>({
            .name = kWindowClass,
            .instance = instance_,
            .icon = icon,
            .smallIcon = small_icon,
            .cursor = LoadCursorW(nullptr, IDC_ARROW),
            .background = background_,
        })) {
        return false;
    }

    // No border and no caption bar; the system menu and minimise box let the taskbar button
    // minimise, restore and close it.
    const std::wstring caption = Widen(kWindowCaption);
    // HandleMessage may already have stored the handle in window_ before this assignment, because
    // messages arrive during creation. The position is the unscaled kLeft and kTop, while the
    // client size is scaled.
    window_ = halo::win32::CreateOwnedWindow(
        *this, {
                   .className = kWindowClass,
                   .title = caption.c_str(),
                   .style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                   .exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT,
                   .left = kLeft,
                   .top = kTop,
                   .clientWidth = Scale(kClientWidth, dpi_),
                   .clientHeight = Scale(kClientHeight, dpi_),
                   .instance = instance_,
               });
    if (window_ == nullptr) {
        return false;
    }
    // The platform uses this handle as the shell owner and as the window CloseMainWindow acts on.
    // WM_NCDESTROY sets it back to null.
    platform_.SetMainWindow(window_);
    // The controls are children of window_, so they can only be made once it exists.
    CreateControls();
    return true;
}

void HalostartWindow::CreateControls() {
    // The label sizes to its text, within the panel.
    const std::wstring web_address_caption = Widen(kWebAddressCaption);
    // maxRight is the panel's unscaled width, the right edge that the sized-to-text label may not
    // pass.
    label1_ = halo::win32::CreateLabel({.parent = window_,
                                        .id = kWebAddressId,
                                        .text = web_address_caption.c_str(),
                                        .left = kWebAddressBounds.left,
                                        .top = kWebAddressBounds.top,
                                        .width = kWebAddressBounds.right - kWebAddressBounds.left,
                                        .height = kWebAddressBounds.bottom - kWebAddressBounds.top,
                                        .dpi = dpi_,
                                        .font = label1_font_,
                                        .sizeToText = true,
                                        .maxRight = kClientWidth,
                                        .noPrefix = true});

    // BS_OWNERDRAW hands every paint to the parent's WM_DRAWITEM, where DrawCloseButton draws it.
    // The control id travels in the HMENU argument, as it does for every child window.
    button1_ = CreateWindowExW(
        0, L"BUTTON", button1_caption_.c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW,
        Scale(kCloseButtonBounds.left, dpi_), Scale(kCloseButtonBounds.top, dpi_),
        Scale(kCloseButtonBounds.right - kCloseButtonBounds.left, dpi_),
        Scale(kCloseButtonBounds.bottom - kCloseButtonBounds.top, dpi_), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseButtonId)), instance_, nullptr);
    // FALSE skips an immediate redraw. DrawCloseButton selects form_font_ itself when it paints.
    SendMessageW(button1_, WM_SETFONT, reinterpret_cast<WPARAM>(form_font_.Get()), FALSE);
}

// A push button drawn by hand so that its caption can be red.
void HalostartWindow::DrawCloseButton(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    RECT face = item.rcItem;
    // ODS_SELECTED is set while the button is held down: the frame is then drawn sunken and the
    // caption moved one pixel right and one down.
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    RECT text = item.rcItem;
    if (pressed) {
        OffsetRect(&text, 1, 1);
    }
    {
        // The inner scope restores the DC's previous font once the text is drawn; the text colour
        // and background mode are put back in reverse order of setting.
        const halo::win32::ScopedSelectObject font(dc, form_font_);
        const int previous_mode = SetBkMode(dc, TRANSPARENT);
        const COLORREF previous_color = SetTextColor(dc, kRed);
        DrawTextW(dc, button1_caption_.c_str(), static_cast<int>(button1_caption_.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SetTextColor(dc, previous_color);
        SetBkMode(dc, previous_mode);
    }

    // The focus rectangle is drawn only when the button has the focus and the system is not hiding
    // focus cues. It lies 4 pixels inside the face, so a 0,0 to 105,33 face gets 4,4 to 101,29.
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
            // Clicks are matched on both id and notification code; any other notification from
            // these controls is just answered with 0.
            if (LOWORD(wparam) == kWebAddressId && HIWORD(wparam) == STN_CLICKED) {
                app_.WebAddressClicked();
            } else if (LOWORD(wparam) == kCloseButtonId && HIWORD(wparam) == BN_CLICKED) {
                app_.CloseClicked();
            }
            return 0;
        // Only the label is coloured here. The returned black brush paints its background and must
        // stay alive as long as the window does. Other statics fall through to DefWindowProcW.
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) == label1_) {
                const HDC dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, kBlue);
                SetBkColor(dc, kBlack);
                return reinterpret_cast<LRESULT>(background_.Get());
            }
            break;
        case WM_SETCURSOR:
            // Returning TRUE keeps the default handler from putting back the class arrow. If the
            // hand cursor failed to load, the default cursor stays.
            if (reinterpret_cast<HWND>(wparam) == label1_ && hand_cursor_ != nullptr) {
                SetCursor(hand_cursor_);
                return TRUE;
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            // Only the close button is answered with TRUE; any other owner-drawn item goes to
            // DefWindowProcW.
            if (item->CtlID == static_cast<UINT>(kCloseButtonId)) {
                DrawCloseButton(*item);
                return TRUE;
            }
            break;
        }
        case WM_SETFOCUS:
            // The close button is first in the tab order and the only control that takes the focus.
            if (button1_ != nullptr) {
                SetFocus(button1_);
            }
            return 0;
        case WM_POWERBROADCAST:
            // The event code goes to the app unchanged.
            app_.PowerBroadcast(static_cast<std::uintptr_t>(wparam));
            return 0;
        case WM_DESTROY:
            // The order matters. The platform is told first, so a CloseMainWindow call the app
            // makes during Shutdown posts no second quit. The app then shuts down, and only then
            // is the loop told to end.
            platform_.MainWindowDestroying();
            app_.Shutdown();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // WM_NCDESTROY is the window's last message. Clearing the handles here lets Run and
            // the destructor see that nothing is left to destroy, and the platform drops the dead
            // handle. The message still goes on to DefWindowProcW.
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
