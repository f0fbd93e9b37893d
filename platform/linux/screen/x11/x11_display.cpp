// Opening and closing X11Capture's display: the display chosen, opened with its errors going to
// the error trap (x11_error_trap.cpp), checked for a pixel format the zones can be read in, and
// closed quietly after its connection was lost.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

// Why a screen's pixels cannot be read exactly as blue, green, red bytes; empty when they can.
std::string PixelFormatProblem(Display* display, int screen) {
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    int bitsPerPixel = 0;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == depth) {
                bitsPerPixel = formats[i].bits_per_pixel;
            }
        }
        XFree(formats);
    }
    if (depth != 24) {
        return FormatText(
            "The X screen uses %d-bit colour (%d bits per pixel). Halovane reads only screens "
            "with 24-bit colour, 8 bits each of red, green and blue. Set the display to 24-bit "
            "colour (for example \"DefaultDepth 24\" in the Screen section of the X server's "
            "configuration) and start Halovane again.",
            depth, bitsPerPixel);
    }
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || bitsPerPixel != 32 ||
        ImageByteOrder(display) != LSBFirst) {
        return FormatText(
            "The X screen's 24-bit colour format is not one Halovane reads (visual class %d, "
            "%d bits per pixel, red mask 0x%lX, green mask 0x%lX, blue mask 0x%lX, %s byte "
            "order). Halovane reads TrueColor screens with 32 bits per pixel, red in 0xFF0000, "
            "green in 0xFF00 and blue in 0xFF, least significant byte first, as X servers on PCs "
            "set up 24-bit colour. Run Halovane on such a display.",
            visual->c_class, bitsPerPixel, visual->red_mask, visual->green_mask, visual->blue_mask,
            ImageByteOrder(display) == LSBFirst ? "LSB-first" : "MSB-first");
    }
    return {};
}

// The display the options name, or else the one $DISPLAY names; throws when neither names one.
const char* ChosenDisplayName(const char* displayName) {
    if (displayName != nullptr) {
        return displayName;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        throw std::runtime_error(
            "There is no X display to read the screen from: the DISPLAY environment "
            "variable is not set. Start Halovane from within a graphical X11 session.");
    }
    return name;
}

// Opens the display with its errors going to `impl`; throws when it cannot.
Display* OpenRegisteredDisplay(const char* name, X11Capture::Impl* impl) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        throw std::runtime_error(FormatText(
            "Cannot open the X display \"%s\" to read the screen from. Check that the X server "
            "is running and that this user may connect to it (DISPLAY and XAUTHORITY).",
            name));
    }
    if (!RegisterDisplay(display, impl)) {
        XCloseDisplay(display);
        throw std::runtime_error("Too many X displays are open for screen capture at once.");
    }
    return display;
}

// XCloseDisplay sends its farewell requests (freeing the default GCs, a sync) whatever the
// state of the connection. Xlib learns of a loss that xcb found first only then, and reports each
// of those requests on stderr as one that "would exceed buffer size": noise after the one line
// the loss already gave. Only the stderr of this call goes to /dev/null.
void CloseLostDisplay(Display* display) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
    }
    XCloseDisplay(display);
    if (saved >= 0 && nowhere >= 0) {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (nowhere >= 0) {
        close(nowhere);
    }
    if (saved >= 0) {
        close(saved);
    }
}

}  // namespace halo::linux_layer
