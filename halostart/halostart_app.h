#pragma once
// Halostart's main window logic: starts the two outside programs of the alternative pipeline,
// hides their windows, and asks them to close when the launcher ends and when the system
// suspends.

#include <cstdint>
#include <string>
#include <string_view>

#include "halostart/launcher_platform.h"

namespace halostart {

// The outside programs, started by file name from the current directory, in this order.
inline constexpr std::string_view kDaemonProgram = "boblightd.exe";
inline constexpr std::string_view kGetPixelProgram = "boblight-getpixel.exe";

// How long the launcher waits after starting each program before looking for its window.
inline constexpr unsigned kStartWaitMilliseconds = 2000;

// The web address the link label opens, and the texts the window shows (UTF-8).
inline constexpr std::string_view kWebAddress = "http://halovane.example.org/";
inline constexpr std::string_view kWindowCaption = kWebAddress;
inline constexpr std::string_view kWebAddressCaption = "halovane.example.org";
inline constexpr std::string_view kCloseCaption = "Закрыть";

// Power-broadcast event codes the launcher acts on.
inline constexpr std::uintptr_t kPowerSuspend = 4;        // PBT_APMSUSPEND
inline constexpr std::uintptr_t kPowerResumeSuspend = 7;  // PBT_APMRESUMESUSPEND

// The title of the window a program started from `directory` shows: its full path.
std::string ProgramWindowTitle(std::string_view directory, std::string_view program);

class HalostartApp {
  public:
    explicit HalostartApp(LauncherPlatform& platform) : platform_(platform) {}

    // The window's create event: starts both programs.
    void Start();
    // Opens the web address with the shell, on behalf of the main window.
    void WebAddressClicked();
    // The close button: the same as Shutdown.
    void CloseClicked();
    // Asks both remembered windows to close and closes the main window. Also the window's
    // destroy event, so it runs a second time when the main window goes away.
    void Shutdown();
    // Starts both programs, one after the other, and hides their windows. Blocks for two waits
    // of kStartWaitMilliseconds.
    void StartApp();
    // The power-broadcast message, by its event code (the message's first parameter). The
    // message's result stays 0.
    void PowerBroadcast(std::uintptr_t event_code);

    // The windows found by the most recent StartApp; kNoWindow when none was found.
    WindowHandle DaemonWindow() const { return daemonWindow_; }
    WindowHandle GetPixelWindow() const { return getPixelWindow_; }

  private:
    WindowHandle StartProgram(std::string_view program);
    void RequestClose(WindowHandle window);
    void PostCloseRequests();

    LauncherPlatform& platform_;
    WindowHandle daemonWindow_ = kNoWindow;
    WindowHandle getPixelWindow_ = kNoWindow;
};

}  // namespace halostart
