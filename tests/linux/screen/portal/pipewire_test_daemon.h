#pragma once
// A private PipeWire daemon for the PipeWire and portal tests: the daemon in a runtime folder of
// its own, GStreamer's videotestsrc as a video node on it (a producer of another make than the
// test's own, pipewire_test_producer.h), and the link from a producer's port to the stream's,
// made with pw-link as the desktop's session manager makes it for a screen cast. PipeWireTest
// is the fixture whose suite shares one daemon and whose tests name it in their environment.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

namespace halo::testing {

// The longest wait for a node, a link, a format or a frame.
inline constexpr auto kPatience = std::chrono::seconds(15);

// The size of the pictures of PipeWireDaemon::Producer.
inline constexpr int kSourceWidth = 64;
inline constexpr int kSourceHeight = 48;

// A PipeWire daemon in a runtime folder of its own, for one suite.
class PipeWireDaemon {
  public:
    PipeWireDaemon();
    PipeWireDaemon(const PipeWireDaemon&) = delete;
    PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;
    ~PipeWireDaemon();

    // Empty when the daemon runs; otherwise why it does not.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& Runtime() const { return runtime_; }
    std::filesystem::path Socket() const { return runtime_ / "pipewire-0"; }

    // Everything the daemon's programs need: this runtime folder, and state and settings
    // folders inside it, away from the user's.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // A video node named `name` showing `pattern` (videotestsrc's properties) in `format`.
    std::unique_ptr<ChildProcess> Producer(const std::string& name, const std::string& format,
                                           const std::vector<std::string>& pattern) const;

  private:
    std::filesystem::path runtime_;
    std::string problem_;
    std::unique_ptr<ChildProcess> daemon_;
};

// Links the producer `producer`'s output port to the stream's input port once both exist;
// true when linked.
bool TryLink(const std::string& producer);
// The same, trying for a while.
bool Link(const std::string& producer);

class PipeWireTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { daemon_ = new PipeWireDaemon; }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }

    void SetUp() override;

    // A node name no other test uses.
    static std::string NewName();

    static inline PipeWireDaemon* daemon_ = nullptr;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

}  // namespace halo::testing
