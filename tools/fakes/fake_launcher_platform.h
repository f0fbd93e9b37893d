#pragma once
// A scripted LauncherPlatform that records every call, in order, as one line of text.

#include <map>
#include <string>
#include <vector>

#include "halostart/launcher_platform.h"

namespace halostart::testing {

class FakeLauncherPlatform : public LauncherPlatform {
  public:
    // What CurrentDirectory reports.
    std::string current_directory = "C:\\Lights";
    // The top-level windows by exact title; a title not listed finds no window.
    std::map<std::string, WindowHandle> windows;
    // Every call made, e.g. "open none boblightd.exe 5" or "post 17".
    std::vector<std::string> calls;

    void ShellOpen(ShellOwner owner, const std::string& file, ShowCommand show) override {
        calls.push_back("open " + std::string(owner == ShellOwner::None ? "none" : "main") + " " +
                        file + " " + std::to_string(static_cast<int>(show)));
    }
    void Sleep(unsigned milliseconds) override {
        calls.push_back("sleep " + std::to_string(milliseconds));
    }
    std::string CurrentDirectory() override {
        calls.push_back("cwd");
        return current_directory;
    }
    WindowHandle FindTopLevelWindow(const std::string& title) override {
        calls.push_back("find " + title);
        const auto found = windows.find(title);
        return found == windows.end() ? kNoWindow : found->second;
    }
    void ShowWindow(WindowHandle window, ShowCommand show) override {
        calls.push_back("show " + std::to_string(window) + " " +
                        std::to_string(static_cast<int>(show)));
    }
    void PostCloseRequest(WindowHandle window) override {
        calls.push_back("post " + std::to_string(window));
    }
    void CloseMainWindow() override { calls.push_back("close main"); }
};

}  // namespace halostart::testing
