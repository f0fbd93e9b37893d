// Every driver call failing with every kind of status, from the first send cycle on or from the
// middle of a run, for Tintcheck's TintcheckApp on a recording platform and the fake driver. The
// expected calls and boxes come from a model of the send cycle's rules written here:
// - every failed call shows one box captioned "Error", its report name followed by the reason
//   for statuses 1 to 6, an empty text for any other status;
// - a cycle opens device 0; a failed open restarts the timer and closes the window, and no
//   cycle reaches the device after that;
// - otherwise the six setup steps, the 10-byte write and the close all run, each regardless of
//   the others' statuses, and the numbers show the slider positions;
// - the program never counts devices, opens by description or asks for the queue status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "link/device_link.h"
#include "tests/common/fault_matrix.h"
#include "tintcheck/tintcheck_app.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_tintcheck_platform.h"

namespace tintcheck {
namespace {

using halo::D2xxFunction;
using halo::FtStatus;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using halo::testing::BoxText;
using halo::testing::kAllFunctions;
using halo::testing::kFailingStatuses;
using halo::testing::kSetupSequence;
using halo::testing::ReportName;

enum class Phase { FromFirstCycle, MidRun };

void PrintTo(Phase phase, std::ostream* out) {
    *out << (phase == Phase::FromFirstCycle ? "FromFirstCycle" : "MidRun");
}

using FaultParam = std::tuple<D2xxFunction, FtStatus, Phase>;

std::string FaultName(const ::testing::TestParamInfo<FaultParam>& info) {
    const auto [function, status, phase] = info.param;
    std::string name(halo::D2xxFunctionName(function));
    name += "_status" + std::to_string(status);
    name += phase == Phase::FromFirstCycle ? "_FromFirstCycle" : "_MidRun";
    return name;
}

// The send cycles by the rules, with `failing` answering `status` to every call.
class ModelCycles {
  public:
    ModelCycles(D2xxFunction failing, FtStatus status) : failing_(failing), status_(status) {}

    void Cycle() {
        if (closing_) {
            return;
        }
        if (Call(D2xxFunction::Open) != 0) {
            closing_ = true;
            return;
        }
        for (const D2xxFunction step : kSetupSequence) {
            Call(step);
        }
        Call(D2xxFunction::Write);
        Call(D2xxFunction::Close);
        ++completed_;
    }

    std::vector<D2xxFunction> calls;
    std::vector<std::string> boxes;
    bool Closing() const { return closing_; }
    int Completed() const { return completed_; }

  private:
    FtStatus Call(D2xxFunction function) {
        calls.push_back(function);
        const FtStatus status = function == failing_ ? status_ : 0;
        if (status != 0) {
            boxes.push_back(BoxText(function, status));
        }
        return status;
    }

    D2xxFunction failing_;
    FtStatus status_;
    bool closing_ = false;
    int completed_ = 0;
};

class TintcheckFaultTest : public ::testing::TestWithParam<FaultParam> {
  protected:
    halo::FakeD2xx driver;
    FakeTintcheckPlatform platform;
    halo::DeviceLink link{driver.Api(), platform};
    TintcheckApp app{platform, link};
};

TEST_P(TintcheckFaultTest, ShowsTheBoxAndGoesOnAsTheRulesSay) {
    const auto [function, status, phase] = GetParam();
    app.Start();
    platform.log.clear();
    platform.positions = {10, 20, 30};
    if (phase == Phase::MidRun) {
        app.SendCycle();
        ASSERT_TRUE(platform.boxTexts.empty());
        ASSERT_EQ(driver.Frames().size(), 1u);
        platform.positions = {40, 50, 60};
        driver.ClearCalls();
        platform.log.clear();
    }
    driver.SetStatus(function, status);

    ModelCycles model(function, status);
    app.SendCycle();
    model.Cycle();
    app.RedSliderMoved();
    model.Cycle();
    app.SendCycle();
    model.Cycle();

    EXPECT_THAT(driver.FunctionsCalled(), ElementsAreArray(model.calls));
    EXPECT_THAT(platform.boxTexts, ElementsAreArray(model.boxes));
    for (const std::string& caption : platform.boxCaptions) {
        EXPECT_EQ(caption, "Error");
    }
    EXPECT_EQ(platform.boxesWithTimerOn, 0);

    // Every write offered the whole 10-byte frame of the sliders' colour.
    const std::uint8_t r = phase == Phase::MidRun ? 40 : 10;
    for (const halo::FakeD2xxCall& call : driver.Calls()) {
        if (call.function == D2xxFunction::Write) {
            EXPECT_THAT(call.bytes,
                        ElementsAre(0xFF, r, r + 10, r + 20, r, r + 10, r + 20, r, r + 10, r + 20));
        }
    }

    // The window closes only after a failed open, once, with the timer started again first.
    EXPECT_EQ(app.Closing(), model.Closing());
    EXPECT_EQ(platform.closeRequests, model.Closing() ? 1 : 0);
    EXPECT_TRUE(platform.timerOn);
    if (model.Closing()) {
        EXPECT_THAT(platform.log, ElementsAre("timer off", "box " + model.boxes.at(0), "timer on",
                                              "close window"));
    }
    // The numbers follow the sliders once a cycle got past its open.
    if (model.Completed() > 0) {
        EXPECT_THAT(platform.labels,
                    ElementsAre(std::to_string(r), std::to_string(r + 10), std::to_string(r + 20)));
    } else if (phase == Phase::FromFirstCycle) {
        EXPECT_THAT(platform.labels, ElementsAre("0", "0", "0"));
    }
}

// Whatever fails, no call reaches the device between a close and the next open, and no write
// goes to a device that is not open.
TEST_P(TintcheckFaultTest, NothingReachesAClosedDevice) {
    const auto [function, status, phase] = GetParam();
    app.Start();
    if (phase == Phase::MidRun) {
        app.SendCycle();
    }
    driver.SetStatus(function, status);
    platform.positions = {1, 2, 3};
    app.SendCycle();
    app.RedSliderMoved();
    app.SendCycle();

    bool open = false;
    for (const halo::FakeD2xxCall& call : driver.Calls()) {
        if (call.function == D2xxFunction::Open) {
            EXPECT_FALSE(open) << "opened twice without a close";
            open = call.status == 0;
        } else if (call.function == D2xxFunction::Close) {
            EXPECT_TRUE(open) << "closed without an open";
            open = false;
        } else {
            EXPECT_TRUE(open) << halo::D2xxFunctionName(call.function) << " with no open device";
        }
    }
    EXPECT_FALSE(open) << "a cycle left the device open";
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, TintcheckFaultTest,
    ::testing::Combine(::testing::ValuesIn(kAllFunctions), ::testing::ValuesIn(kFailingStatuses),
                       ::testing::Values(Phase::FromFirstCycle, Phase::MidRun)),
    FaultName);

}  // namespace
}  // namespace tintcheck
