/*
 * Runs a private PipeWire daemon for one test suite and gives tests the pieces to use it. The
 * constructor makes a runtime folder, starts `pipewire` with an environment built from that
 * folder, and waits for its socket. `Producer` starts `gst-launch-1.0` video nodes with the same
 * environment. `TryLink` and `Link` connect a producer's output port to the stream node's input
 * port with `pw-link`. `SetUp` applies the daemon's environment to each test, or skips the test
 * when the daemon failed.
 */
#include "tests/linux/screen/portal/pipewire_test_daemon.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/linux/screen/portal/pipewire_stream.h"

namespace halo::testing {

namespace {

// What `command` writes to its standard output (the test's environment names the daemon).
std::string Output(const std::string& command) {
    std::string text;
    // Standard error is discarded, so only the listing is read. A failed `popen` yields an empty
    // string, and `TryLink` then finds no ports.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        pclose(pipe);
    }
    return text;
}

}  // namespace

PipeWireDaemon::PipeWireDaemon() {
    // `mkdtemp` rewrites the trailing X's in place, so the name must be a writable array.
    char folder[] = "/tmp/halo-pw-XXXXXX";  // short: the socket's path has a length limit
    if (mkdtemp(folder) == nullptr) {
        problem_ = "cannot make a runtime folder";
        return;
    }
    runtime_ = folder;
    // `runtime_` must be set first, because `Environment()` derives every folder from it.
    daemon_ = std::make_unique<ChildProcess>(ChildProcess::Launch{{"pipewire"}, Environment(), -1});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 20 ms for up to 15 seconds, and gives up early once the child is no longer
    // started; a non-empty `problem_` makes `SetUp` skip.
    while (!std::filesystem::exists(Socket())) {
        if (std::chrono::steady_clock::now() > deadline || !daemon_->Started()) {
            problem_ = "the pipewire daemon did not open its socket " + Socket().string();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PipeWireDaemon::~PipeWireDaemon() {
    // The daemon is reset before the folder it runs in is removed.
    daemon_.reset();
    // The path is empty when `mkdtemp` failed, and removal errors are ignored.
    if (!runtime_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
}

std::vector<std::pair<std::string, std::string>> PipeWireDaemon::Environment() const {
    // A session bus address that leads nowhere: without one, libdbus would launch a bus of its
    // own for the daemon, tied to the display of the test run, which outlives the test.
    return {{"XDG_RUNTIME_DIR", runtime_.string()},
            {"PIPEWIRE_RUNTIME_DIR", runtime_.string()},
            {"XDG_STATE_HOME", (runtime_ / "state").string()},
            {"XDG_CONFIG_HOME", (runtime_ / "config").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "no-bus").string()}};
}

std::unique_ptr<ChildProcess> PipeWireDaemon::Producer(
    const std::string& name, const std::string& format,
    const std::vector<std::string>& pattern) const {
    std::vector<std::string> arguments = {"gst-launch-1.0", "-q", "videotestsrc"};
    arguments.insert(arguments.end(), pattern.begin(), pattern.end());
    arguments.insert(
        arguments.end(),
        {"!",
         "video/x-raw,format=" + format + ",width=" + std::to_string(kSourceWidth) +
             ",height=" + std::to_string(kSourceHeight) + ",framerate=30/1",
         "!", "pipewiresink", "mode=provide", "stream-properties=props,node.name=" + name});
    return std::make_unique<ChildProcess>(ChildProcess::Launch{arguments, Environment(), -1});
}

bool TryLink(const std::string& producer) {
    const std::string inputs = Output("pw-link -i");
    // The first input port starting with the stream's node name is taken, up to the end of its
    // line, as the full port name.
    const std::string prefix = std::string(linux_layer::PipeWireStream::kNodeName) + ":";
    const std::size_t at = inputs.find(prefix);
    const std::string outputs = Output("pw-link -o");
    // Both ports must already be listed; otherwise this returns false so that `Link` tries again.
    if (at == std::string::npos || outputs.find(producer + ":out_0") == std::string::npos) {
        return false;
    }
    const std::string input = inputs.substr(at, inputs.find('\n', at) - at);
    // Success is `pw-link` exiting with status 0.
    return std::system(
               ("pw-link '" + producer + ":out_0' '" + input + "' >/dev/null 2>&1").c_str()) == 0;
}

bool Link(const std::string& producer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Retries every 50 ms for up to 15 seconds.
    while (!TryLink(producer)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void PipeWireTest::SetUp() {
    if (!daemon_->Problem().empty()) {
        GTEST_SKIP() << "no PipeWire daemon: " << daemon_->Problem();
    }
    for (const auto& [name, value] : daemon_->Environment()) {
        environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }
    // `PIPEWIRE_REMOTE` is given no value, so clients find the daemon through the runtime folder
    // alone.
    environment_.push_back(std::make_unique<ScopedEnvironment>("PIPEWIRE_REMOTE", std::nullopt));
}

std::string PipeWireTest::NewName() {
    static int serial = 0;
    // The process id and a counter, e.g. "halo-test-4321-2" on the second call; the counter is
    // shared by every test in the process.
    return "halo-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

}  // namespace halo::testing
