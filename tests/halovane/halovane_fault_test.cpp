// Every driver call failing with every kind of status, from start-up on or from the middle of
// a run, for Halovane's HalovaneApp on the fake platform and the fake driver. The expected calls
// and boxes come from a model of the link's rules written here, not from recorded output:
// - every failed call shows one box captioned "Error", its report name followed by the reason
//   for statuses 1 to 6, an empty text for any other status;
// - start-up counts the devices (whatever that status), opens by index when at most one is
//   counted and by description otherwise, keeps the open's status and runs the six setup steps
//   only after a successful open, each regardless of the others;
// - a tick asks for the queue status; a failure shuts down without a write and without closing
//   the device, otherwise one frame is written whatever the write then answers;
// - shutdown closes the device only while the last link status is 0, and runs once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "tests/common/fault_matrix.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace halovane {
namespace {

namespace fs = std::filesystem;
using halo::D2xxFunction;
using halo::FtStatus;
using ::testing::ElementsAreArray;

using halo::testing::BoxText;
using halo::testing::kAllFunctions;
using halo::testing::kFailingStatuses;
using halo::testing::kSetupSequence;
using halo::testing::ReportName;

enum class Phase { FromStartUp, MidRun };

void PrintTo(Phase phase, std::ostream* out) {
    *out << (phase == Phase::FromStartUp ? "FromStartUp" : "MidRun");
}

using FaultParam = std::tuple<D2xxFunction, FtStatus, Phase>;

std::string FaultName(const ::testing::TestParamInfo<FaultParam>& info) {
    const auto [function, status, phase] = info.param;
    std::string name(halo::D2xxFunctionName(function));
    name += "_status" + std::to_string(status);
    name += phase == Phase::FromStartUp ? "_FromStartUp" : "_MidRun";
    return name;
}

// What the rules say the driver sees and the user is shown.
struct Expected {
    std::vector<D2xxFunction> calls;
    std::vector<std::string> boxes;
};

// The run the test drives: [start-up], two ticks, the "x" label. The failing function answers
// `status` to every call from the point the phase names.
class ModelRun {
  public:
    ModelRun(D2xxFunction failing, FtStatus status, std::uint32_t devices)
        : failing_(failing), status_(status), devices_(devices) {}

    void StartUp() {
        std::uint32_t count = 0;  // left alone by a failed count
        if (Call(D2xxFunction::ListDevices) == 0) {
            count = devices_;
        }
        linkStatus_ = Call(count <= 1 ? D2xxFunction::Open : D2xxFunction::OpenEx);
        if (linkStatus_ == 0) {
            for (const D2xxFunction step : kSetupSequence) {
                Call(step);
            }
        }
    }

    void Tick() {
        if (ended_) {
            return;
        }
        linkStatus_ = Call(D2xxFunction::GetQueueStatus);
        if (linkStatus_ != 0) {
            ended_ = true;  // shutdown with a failed status leaves the device alone
            return;
        }
        Call(D2xxFunction::Write);
    }

    void CloseLabel() {
        if (ended_) {
            return;
        }
        ended_ = true;
        if (linkStatus_ == 0) {
            Call(D2xxFunction::Close);
        }
    }

    const Expected& Result() const { return expected_; }
    FtStatus LinkStatus() const { return linkStatus_; }

  private:
    FtStatus Call(D2xxFunction function) {
        expected_.calls.push_back(function);
        const FtStatus status = function == failing_ ? status_ : 0;
        if (status != 0) {
            expected_.boxes.push_back(BoxText(function, status));
        }
        return status;
    }

    D2xxFunction failing_;
    FtStatus status_;
    std::uint32_t devices_;
    FtStatus linkStatus_ = 0;
    bool ended_ = false;
    Expected expected_;
};

class HalovaneFaultTest : public ::testing::TestWithParam<FaultParam> {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("halovane_fault_") + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        folder_ = fs::temp_directory_path() / name;
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        std::ofstream("config.txt", std::ios::binary)
            << "Channels = 42;\nTimerFrame = 20;\nThreshold = 0;\n";

        // Every driver box must come up while the frame timer is stopped.
        platform.onBox = [this](const FakeBox& box) {
            if (box.caption == "Error" && platform.timerArmed) {
                ++boxesWithTimerRunning_;
            }
        };
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<std::string> DriverBoxTexts() const {
        std::vector<std::string> texts;
        for (const FakeBox& box : platform.boxes) {
            EXPECT_EQ(box.caption, "Error") << box.text;
            texts.push_back(box.text);
        }
        return texts;
    }

    int Count(const std::string& line) const {
        return static_cast<int>(std::count(platform.log.begin(), platform.log.end(), line));
    }

    fs::path folder_;
    fs::path previous_;
    int boxesWithTimerRunning_ = 0;
    halo::FakeD2xx driver;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, &screen};
};

TEST_P(HalovaneFaultTest, ShowsTheBoxAndGoesOnAsTheRulesSay) {
    const auto [function, status, phase] = GetParam();
    // Two devices send start-up through the open by description, and show that a failed count
    // falls back to the open by index.
    const std::uint32_t devices =
        function == D2xxFunction::OpenEx || function == D2xxFunction::ListDevices ? 2 : 1;
    driver.deviceCount = devices;
    screen.size = {1600, 900};

    ModelRun model(function, status, devices);
    if (phase == Phase::FromStartUp) {
        driver.SetStatus(function, status);
        app.OnStart();
        model.StartUp();
    } else {
        app.OnStart();
        app.OnTick();
        ASSERT_TRUE(platform.boxes.empty());
        ASSERT_EQ(driver.Frames().size(), 1u);
        driver.ClearCalls();
        platform.log.clear();
        driver.SetStatus(function, status);
    }
    // Start-up itself always completes: a driver failure only shows its box.
    EXPECT_TRUE(platform.hiddenAtStart);
    EXPECT_TRUE(app.CaptureReady());

    app.OnTick();
    model.Tick();
    app.OnTick();
    model.Tick();
    app.OnCloseClicked();
    model.CloseLabel();

    const Expected& expected = model.Result();
    EXPECT_THAT(driver.FunctionsCalled(), ElementsAreArray(expected.calls));
    EXPECT_THAT(DriverBoxTexts(), ElementsAreArray(expected.boxes));
    EXPECT_EQ(boxesWithTimerRunning_, 0);

    // Every write that went through carried a whole frame.
    for (const halo::FakeD2xxCall& call : driver.Calls()) {
        if (call.function == D2xxFunction::Write) {
            ASSERT_EQ(call.count, 43u);
            EXPECT_EQ(call.bytes.front(), 0xFF);
        }
    }

    // The program ended once, with its close sound, and the timer is off for good.
    EXPECT_TRUE(platform.closeRequested);
    EXPECT_TRUE(app.ShuttingDown());
    EXPECT_EQ(Count("sound resource/close.wav"), 1);
    EXPECT_EQ(Count("close window"), 1);
    EXPECT_EQ(Count("release dc"), 1);
    EXPECT_FALSE(platform.timerArmed);
    EXPECT_EQ(app.LinkStatus(), model.LinkStatus());

    // A resume or a late timer message after shutdown reaches neither the driver nor a box.
    const std::size_t calls = driver.Calls().size();
    const std::size_t boxes = platform.boxes.size();
    app.OnPowerBroadcast(kPowerResume);
    app.OnTick();
    app.OnCloseClicked();
    EXPECT_EQ(driver.Calls().size(), calls);
    EXPECT_EQ(platform.boxes.size(), boxes);
}

// Whatever fails, nothing is sent to the device once it has been closed.
TEST_P(HalovaneFaultTest, NothingReachesTheDeviceAfterItsClose) {
    const auto [function, status, phase] = GetParam();
    driver.deviceCount = function == D2xxFunction::OpenEx ? 2 : 1;
    screen.size = {1600, 900};
    if (phase == Phase::FromStartUp) {
        driver.SetStatus(function, status);
    }
    app.OnStart();
    app.OnTick();
    if (phase == Phase::MidRun) {
        driver.SetStatus(function, status);
    }
    // While a box is up, a nested message loop may deliver a resume and a timer message; the
    // events of a box raised inside those are not delivered again, or a failing tick would
    // nest without end.
    int depth = 0;
    platform.onBox = [this, &depth](const FakeBox&) {
        if (depth > 0) {
            return;
        }
        ++depth;
        app.OnPowerBroadcast(kPowerResume);
        app.OnTick();
        --depth;
    };
    app.OnTick();
    app.OnCloseClicked();
    app.OnTick();

    bool closed = false;
    for (const halo::FakeD2xxCall& call : driver.Calls()) {
        EXPECT_FALSE(closed) << halo::D2xxFunctionName(call.function) << " after FT_Close";
        if (call.function == D2xxFunction::Close) {
            closed = true;
        }
    }
    EXPECT_LE(driver.CallCount(D2xxFunction::Close), 1u);
}

INSTANTIATE_TEST_SUITE_P(Matrix, HalovaneFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kAllFunctions),
                                            ::testing::ValuesIn(kFailingStatuses),
                                            ::testing::Values(Phase::FromStartUp, Phase::MidRun)),
                         FaultName);

}  // namespace
}  // namespace halovane
