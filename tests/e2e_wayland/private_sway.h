#pragma once
// A sway of a test's own for the Wayland tests, headless, as an unprivileged user's child.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "tests/support/child_process.h"

namespace halo::testing {

// A sway of the test's own, in a runtime folder of its own, with `outputs` headless outputs
// HEADLESS-1... set up by `config` (sway commands, one a line). Its socket is reached by its
// absolute path, its IPC by Command.
class PrivateSway {
  public:
    explicit PrivateSway(const std::string& config, int outputs = 1) {
        char folder[] = "/tmp/halo-private-sway.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        const std::string file = folder_ + "/sway.conf";
        std::ofstream(file) << "xwayland disable\n" << config;
        halo::testing::ChildProcess::Launch launch;
        launch.arguments = {"sway", "-c", file};
        launch.environment = {{"XDG_RUNTIME_DIR", folder_},
                              {"WLR_BACKENDS", "headless"},
                              {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
                              {"WLR_RENDERER", "pixman"},
                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                              {"WAYLAND_DISPLAY", ""},
                              {"SWAYSOCK", Ipc()}};
        process_ = std::make_unique<halo::testing::ChildProcess>(launch);
        // The IPC socket comes last, once sway runs its main loop.
        const std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && socket_.empty()) {
            struct stat info {};
            if (stat(Ipc().c_str(), &info) == 0) {
                for (const char* name : {"/wayland-0", "/wayland-1"}) {
                    if (stat((folder_ + name).c_str(), &info) == 0) {
                        socket_ = folder_ + name;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    PrivateSway(const PrivateSway&) = delete;
    PrivateSway& operator=(const PrivateSway&) = delete;
    ~PrivateSway() {
        if (process_) {
            Signal(SIGCONT);
            process_->Stop(SIGKILL);
        }
        if (!folder_.empty()) {
            std::system(("rm -rf '" + folder_ + "'").c_str());
        }
    }

    const std::string& Socket() const { return socket_; }
    void Signal(int signal) const { kill(process_->Pid(), signal); }
    void Kill() { process_->Stop(SIGKILL); }
    // Runs a sway command on this sway; true on success.
    bool Command(const std::string& arguments) const {
        return std::system(
                   ("SWAYSOCK='" + Ipc() + "' swaymsg " + arguments + " >/dev/null").c_str()) == 0;
    }
    halo::linux_layer::WlrScreencopyOptions Options(const std::string& output = {}) const {
        halo::linux_layer::WlrScreencopyOptions options;
        options.displayName = socket_.c_str();
        options.outputName = output;
        return options;
    }

  private:
    std::string Ipc() const { return folder_ + "/sway-ipc.sock"; }

    std::string folder_;
    std::string socket_;
    std::unique_ptr<halo::testing::ChildProcess> process_;
};

}  // namespace halo::testing
