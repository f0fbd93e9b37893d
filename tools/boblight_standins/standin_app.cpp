// A stand-in for one of the outside programs Halostart starts, for the end-to-end tests: it shows
// one top-level window titled with its own full path and ends when that window is asked to close.
// It appends what happens to it to the file named by HALO_STANDIN_APP_LOG, one flushed line each:
//   start <name> pid=<pid>     on start
//   title <name> <title>       the title of its window
//   show <name> / hide <name>  each time its window is shown or hidden (WM_SHOWWINDOW)
//   close <name>               each close request (WM_CLOSE) its window receives
//   end <name>                 on the way out
// With HALO_STANDIN_APP_LINGER_MS=<n> a close request does not end it at once: it ends n
// milliseconds after the last one, so that a request that follows soon after is still seen and
// logged instead of reaching a window that is already gone.
// HALO_STANDIN_APP_MAX_MS, when set, ends it after that many milliseconds whatever happens, so a
// failed test leaves nothing behind for long.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef HALO_STANDIN_NAME
#error "HALO_STANDIN_NAME must name the program, e.g. \"boblightd.exe\""
#endif

namespace {

constexpr char kName[] = HALO_STANDIN_NAME;
constexpr char kWindowClass[] = "HaloStandinApp";
constexpr UINT_PTR kLingerTimer = 1;
constexpr UINT_PTR kLifetimeTimer = 2;

char g_log_path[MAX_PATH * 4];
UINT g_linger_ms = 0;  // 0: end at the first close request

__attribute__((format(printf, 1, 2))) void Log(const char* format, ...) {
    if (g_log_path[0] == '\0') {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (formatted < 0) {
        return;
    }
    std::size_t length = std::strlen(line);
    line[length++] = '\n';

    // Both stand-ins write to the same file: a named mutex keeps their lines whole.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\HaloStandinAppLog");
    if (mutex != nullptr) {
        WaitForSingleObject(mutex, 5000);
    }
    const HANDLE file = CreateFileA(g_log_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER end{};
        SetFilePointerEx(file, end, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
        FlushFileBuffers(file);
        CloseHandle(file);
    }
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

// A number of milliseconds from the environment; 0 when unset or not a number.
UINT MillisecondsFromEnvironment(const char* variable) {
    char text[16];
    const DWORD length = GetEnvironmentVariableA(variable, text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return 0;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && value <= 0x7FFFFFFFul ? static_cast<UINT>(value) : 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SHOWWINDOW:
            Log("%s %s", wparam ? "show" : "hide", kName);
            break;
        case WM_CLOSE:
            Log("close %s", kName);
            if (g_linger_ms > 0) {
                SetTimer(window, kLingerTimer, g_linger_ms, nullptr);
            } else {
                DestroyWindow(window);
            }
            return 0;
        case WM_TIMER:
            if (wparam == kLingerTimer || wparam == kLifetimeTimer) {
                KillTimer(window, wparam);
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const DWORD log_path_length =
        GetEnvironmentVariableA("HALO_STANDIN_APP_LOG", g_log_path, sizeof g_log_path);
    if (log_path_length == 0 || log_path_length >= sizeof g_log_path) {
        g_log_path[0] = '\0';
    }
    g_linger_ms = MillisecondsFromEnvironment("HALO_STANDIN_APP_LINGER_MS");
    const UINT lifetime_ms = MillisecondsFromEnvironment("HALO_STANDIN_APP_MAX_MS");

    Log("start %s pid=%lu", kName, static_cast<unsigned long>(GetCurrentProcessId()));

    char title[MAX_PATH * 4];
    const DWORD title_length = GetModuleFileNameA(nullptr, title, sizeof title);
    if (title_length == 0 || title_length >= sizeof title) {
        Log("end %s", kName);
        return 1;
    }

    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    RegisterClassExA(&window_class);
    const HWND window =
        CreateWindowExA(0, kWindowClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        320, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        Log("end %s", kName);
        return 1;
    }
    Log("title %s %s", kName, title);
    if (lifetime_ms > 0) {
        SetTimer(window, kLifetimeTimer, lifetime_ms, nullptr);
    }
    ShowWindow(window, show);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Log("end %s", kName);
    return 0;
}
