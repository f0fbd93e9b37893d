// screen_painter: covers the whole screen with a black, topmost, borderless window and paints
// the rectangles given on the command line on it, then waits until it is closed.
//
//   screen_painter READY_FILE X,Y,W,H,RRGGBB [X,Y,W,H,RRGGBB ...]
//
// Later rectangles paint over earlier ones. Once the first paint is done the program writes
// "ready" into READY_FILE. The window is declared DPI-aware so its pixels are the screen's.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Patch {
    RECT rect;
    COLORREF colour;
};

std::vector<Patch> g_patches;
const char* g_readyFile = nullptr;
bool g_reported = false;

bool ParsePatch(const char* text, Patch& patch) {
    long x = 0, y = 0, w = 0, h = 0;
    unsigned long rgb = 0;
    if (std::sscanf(text, "%ld,%ld,%ld,%ld,%lx", &x, &y, &w, &h, &rgb) != 5) {
        return false;
    }
    patch.rect = {x, y, x + w, y + h};
    patch.colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT all;
            GetClientRect(window, &all);
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            for (const Patch& patch : g_patches) {
                HBRUSH brush = CreateSolidBrush(patch.colour);
                FillRect(dc, &patch.rect, brush);
                DeleteObject(brush);
            }
            EndPaint(window, &paint);
            GdiFlush();
            if (!g_reported && g_readyFile != nullptr) {
                g_reported = true;
                if (std::FILE* ready = std::fopen(g_readyFile, "w")) {
                    std::fputs("ready\n", ready);
                    std::fclose(ready);
                }
            }
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: screen_painter READY_FILE X,Y,W,H,RRGGBB ...\n", stderr);
        return 2;
    }
    SetProcessDPIAware();
    g_readyFile = argv[1];
    for (int i = 2; i < argc; ++i) {
        Patch patch{};
        if (!ParsePatch(argv[i], patch)) {
            std::fprintf(stderr, "bad rectangle: %s\n", argv[i]);
            return 2;
        }
        g_patches.push_back(patch);
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"HaloScreenPainter";
    RegisterClassW(&windowClass);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                  L"HaloScreenPainter", L"screen painter", WS_POPUP, 0, 0, width,
                                  height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
