// halo_winmsg: finds a window by class and/or title (and optionally one of its child controls)
// and posts or sends it a message, clicks it, moves it as a slider, reports its state, counts
// the windows that match, or waits for them to go. Used by the end-to-end tests to act on the
// kit's programs from outside, as the system or a user would.
//
//   halo_winmsg [--class NAME] [--title TEXT] [--child-id N | --child-class NAME]
//               [--timeout MS] COMMAND [ARGUMENTS]
//
// Commands:
//   post MESSAGE [WPARAM [LPARAM]]  PostMessage to the window
//   send MESSAGE [WPARAM [LPARAM]]  SendMessage (abandoned after the timeout); prints the result
//   query                           prints "hwnd=0x.. pid=N visible=0|1 iconic=0|1 class=..
//                                   title=.."
//   count                           prints how many top-level windows match (no waiting)
//   wait-gone                       waits until no top-level window matches
//   click                           a real left click (mouse input) at the window's centre
//   trackbar POSITION               moves a slider as a user's drag does: sets its position and
//                                   sends its parent the scroll notification
// MESSAGE is a number (decimal or 0x hex) or one of the names in kMessageNames. The window is
// waited for up to the timeout (default 5000 ms). Exit codes: 0 done, 1 no such window (or, for
// wait-gone, still there), 2 bad arguments, 3 the message could not be posted or sent.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <span>
#include <string>

namespace {

constexpr int kDone = 0;
constexpr int kNoWindow = 1;
constexpr int kBadArguments = 2;
constexpr int kFailed = 3;

struct MessageName {
    const wchar_t* name;
    UINT value;
};

constexpr MessageName kMessageNames[] = {
    {L"WM_CLOSE", WM_CLOSE},
    {L"WM_QUIT", WM_QUIT},
    {L"WM_COMMAND", WM_COMMAND},
    {L"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {L"WM_TIMER", WM_TIMER},
    {L"WM_POWERBROADCAST", WM_POWERBROADCAST},
    {L"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
    {L"WM_LBUTTONUP", WM_LBUTTONUP},
    {L"BM_CLICK", BM_CLICK},
};

struct Target {
    const wchar_t* window_class = nullptr;
    const wchar_t* title = nullptr;
    bool has_child_id = false;
    int child_id = 0;
    const wchar_t* child_class = nullptr;
};

void Usage() {
    std::fputs(
        "usage: halo_winmsg [--class NAME] [--title TEXT] [--child-id N | --child-class NAME]\n"
        "                   [--timeout MS] post|send MESSAGE [WPARAM [LPARAM]] | query | count "
        "| wait-gone | click | trackbar POSITION\n",
        stderr);
}

bool ParseNumber(const wchar_t* text, unsigned long long& value) {
    if (text == nullptr || *text == L'\0') {
        return false;
    }
    wchar_t* end = nullptr;
    const bool negative = text[0] == L'-';
    const unsigned long long magnitude = std::wcstoull(negative ? text + 1 : text, &end, 0);
    if (end == nullptr || *end != L'\0') {
        return false;
    }
    value = negative ? 0 - magnitude : magnitude;
    return true;
}

bool ParseMessage(const wchar_t* text, UINT& message) {
    for (const MessageName& known : kMessageNames) {
        if (_wcsicmp(text, known.name) == 0) {
            message = known.value;
            return true;
        }
    }
    unsigned long long value = 0;
    if (!ParseNumber(text, value) || value > 0xFFFFFFFFull) {
        return false;
    }
    message = static_cast<UINT>(value);
    return true;
}

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    }
    return out;
}

struct CountState {
    const Target* target;
    int count;
};

bool Matches(HWND window, const Target& target) {
    wchar_t text[1024];
    if (target.window_class != nullptr) {
        if (GetClassNameW(window, text, 1024) == 0 || std::wcscmp(text, target.window_class) != 0) {
            return false;
        }
    }
    if (target.title != nullptr) {
        GetWindowTextW(window, text, 1024);
        if (std::wcscmp(text, target.title) != 0) {
            return false;
        }
    }
    return true;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM state_address) {
    auto* state = reinterpret_cast<CountState*>(state_address);
    if (Matches(window, *state->target)) {
        ++state->count;
    }
    return TRUE;
}

int CountMatches(const Target& target) {
    CountState state{&target, 0};
    EnumWindows(&CountWindow, reinterpret_cast<LPARAM>(&state));
    return state.count;
}

HWND FindOnce(const Target& target) {
    HWND window = FindWindowW(target.window_class, target.title);
    if (window == nullptr) {
        return nullptr;
    }
    if (target.has_child_id) {
        return GetDlgItem(window, target.child_id);
    }
    if (target.child_class != nullptr) {
        return FindWindowExW(window, nullptr, target.child_class, nullptr);
    }
    return window;
}

HWND FindWithin(const Target& target, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (const HWND window = FindOnce(target)) {
            return window;
        }
        if (GetTickCount64() >= deadline) {
            return nullptr;
        }
        Sleep(50);
    }
}

int Query(HWND window) {
    wchar_t class_name[256] = {};
    wchar_t title[1024] = {};
    const int class_length = GetClassNameW(window, class_name, 256);
    const int title_length = GetWindowTextW(window, title, 1024);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::printf("hwnd=0x%llx pid=%lu visible=%d iconic=%d class=%s title=%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                static_cast<unsigned long>(pid), IsWindowVisible(window) ? 1 : 0,
                IsIconic(window) ? 1 : 0, Utf8(class_name, class_length).c_str(),
                Utf8(title, title_length).c_str());
    return kDone;
}

// Clicks the centre of `window` with synthesised mouse input, so the click goes through the
// system's input path as a user's does.
int Click(HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) {
        return kFailed;
    }
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    const int x = (rect.left + rect.right) / 2;
    const int y = (rect.top + rect.bottom) / 2;
    if (!SetCursorPos(x, y)) {
        return kFailed;
    }
    Sleep(100);
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (SendInput(1, &inputs[0], sizeof(INPUT)) != 1) {
        return kFailed;
    }
    Sleep(50);
    return SendInput(1, &inputs[1], sizeof(INPUT)) == 1 ? kDone : kFailed;
}

// Moves a trackbar to `position` and notifies its parent as a thumb drag ends.
int MoveTrackBar(HWND bar, int position) {
    constexpr UINT kSetPosition = WM_USER + 5;  // TBM_SETPOS
    constexpr WORD kThumbPosition = 4;          // TB_THUMBPOSITION
    SendMessageW(bar, kSetPosition, TRUE, position);
    const bool vertical = (GetWindowLongW(bar, GWL_STYLE) & 0x0002) != 0;  // TBS_VERT
    SendMessageW(GetParent(bar), vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(kThumbPosition, position), reinterpret_cast<LPARAM>(bar));
    return kDone;
}

// Waits until no window matches `target`.
int WaitGone(const Target& target, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (FindOnce(target) != nullptr) {
        if (GetTickCount64() >= deadline) {
            return kNoWindow;
        }
        Sleep(50);
    }
    return kDone;
}

struct Message {
    UINT message = 0;
    unsigned long long wparam = 0;
    unsigned long long lparam = 0;
};

// MESSAGE [WPARAM [LPARAM]]; false when a part is missing, not a number, or one too many.
bool ParseMessageArguments(std::span<wchar_t* const> arguments, Message& out) {
    return !arguments.empty() && ParseMessage(arguments[0], out.message) &&
           (arguments.size() < 2 || ParseNumber(arguments[1], out.wparam)) &&
           (arguments.size() < 3 || ParseNumber(arguments[2], out.lparam)) && arguments.size() <= 3;
}

// Posts `message` to `window`, or sends it and prints the result; a send that the window does
// not answer within the timeout fails.
int Deliver(HWND window, bool post, const Message& message, DWORD timeout_ms) {
    const auto wparam = static_cast<WPARAM>(message.wparam);
    const auto lparam = static_cast<LPARAM>(message.lparam);
    if (post) {
        return PostMessageW(window, message.message, wparam, lparam) ? kDone : kFailed;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message.message, wparam, lparam, SMTO_ABORTIFHUNG, timeout_ms,
                             &result)) {
        return kFailed;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(result));
    return kDone;
}

// Reads the options before the command into `target` and `timeout_ms`. Returns the command's
// index in argv, or -1 when the options cannot be used or no command follows them.
int ParseOptions(int argc, wchar_t** argv, Target& target, DWORD& timeout_ms) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option.rfind(L"--", 0) != 0) {
            break;
        }
        if (i + 1 >= argc) {
            return -1;
        }
        const wchar_t* value = argv[++i];
        unsigned long long number = 0;
        if (option == L"--class") {
            target.window_class = value;
        } else if (option == L"--title") {
            target.title = value;
        } else if (option == L"--child-class") {
            target.child_class = value;
        } else if (option == L"--child-id" && ParseNumber(value, number)) {
            target.has_child_id = true;
            target.child_id = static_cast<int>(number);
        } else if (option == L"--timeout" && ParseNumber(value, number) && number < 0xFFFFFFFFull) {
            timeout_ms = static_cast<DWORD>(number);
        } else {
            return -1;
        }
    }
    if (i >= argc || (target.window_class == nullptr && target.title == nullptr)) {
        return -1;
    }
    return i;
}

// Carries out `command` with its `arguments` on the window `target` names.
int RunCommand(const std::wstring& command, std::span<wchar_t* const> arguments,
               const Target& target, DWORD timeout_ms) {
    if (command == L"count") {
        std::printf("%d\n", CountMatches(target));
        return kDone;
    }
    if (command == L"wait-gone") {
        return WaitGone(target, timeout_ms);
    }
    if (command == L"query") {
        const HWND window = FindWithin(target, timeout_ms);
        return window == nullptr ? kNoWindow : Query(window);
    }
    Message message;
    if ((command == L"post" || command == L"send") && ParseMessageArguments(arguments, message)) {
        const HWND window = FindWithin(target, timeout_ms);
        return window == nullptr ? kNoWindow
                                 : Deliver(window, command == L"post", message, timeout_ms);
    }
    if (command == L"click" && arguments.empty()) {
        const HWND window = FindWithin(target, timeout_ms);
        return window == nullptr ? kNoWindow : Click(window);
    }
    unsigned long long position = 0;
    if (command == L"trackbar" && arguments.size() == 1 && ParseNumber(arguments[0], position)) {
        const HWND window = FindWithin(target, timeout_ms);
        return window == nullptr ? kNoWindow : MoveTrackBar(window, static_cast<int>(position));
    }
    Usage();
    return kBadArguments;
}

int Run(int argc, wchar_t** argv) {
    Target target;
    DWORD timeout_ms = 5000;
    const int command = ParseOptions(argc, argv, target, timeout_ms);
    if (command < 0) {
        Usage();
        return kBadArguments;
    }
    return RunCommand(argv[command], std::span<wchar_t* const>(argv + command + 1, argv + argc),
                      target, timeout_ms);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return kBadArguments;
    }
    const int code = Run(argc, argv);
    LocalFree(argv);
    std::fflush(stdout);
    return code;
}
