// Smoothing and gamma in Halovane's frame tick, on the fake screen with a fake clock: how a zone's
// sent colour follows a step, a cut, noise of one step, irregular ticks and the sliders.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "tests/support/temp_folder.h"
#include "tools/fakes/fake_clock.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace halovane {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Neutral adjustments, so that a zone's bytes are its colour; all 14 zones sent.
std::string Config(const std::string& light) {
    std::string text =
        "Channels = 42;\nThreshold = 0;\nBrightness = 0;\nSaturation = 0;\nHue_Red = 128;\n"
        "Hue_Green = 128;\nHue_Blue = 128;\nTimerFrame = 10;\n" +
        light;
    for (const char* stem : {"Left", "Left1", "Left2", "Left3", "Right", "Right1", "Right2",
                             "Right3", "Top", "Top1", "Top2", "Bottom", "Bottom1", "Bottom2"}) {
        const std::string s(stem);
        text += s + "_X = 2;\n" + s + "_Y = 3;\n" + s + "_W = 1;\n" + s + "_H = 1;\n";
    }
    return text;
}

class LightTickTest : public ::testing::Test {
  protected:
    void Start(const std::string& light) {
        folder_.Write("config.txt", Config(light));
        screen.size = {1600, 900};
        app.OnStart();
    }
    void Paint(const Rgb& colour) { screen.zoneColour.fill(colour); }
    // One tick `ms` after the previous one; the colour of `zone` in the frame it sent.
    Rgb TickAfter(double ms, int zone = 0) {
        clock.AdvanceMs(ms);
        app.OnTick();
        return Sent(zone);
    }
    // The colour of `zone` in the last frame sent.
    Rgb Sent(int zone) const {
        const std::vector<std::uint8_t>& frame = driver.Frames().back();
        const std::size_t at = 1 + 3 * static_cast<std::size_t>(zone);
        return {frame[at], frame[at + 1], frame[at + 2]};
    }

    halo::testing::WorkingFolder folder_;
    halo::FakeD2xx driver;
    halo::FakeClock clock;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, nullptr, clock};
};

TEST_F(LightTickTest, AStepInOneZoneIsAtItsExponentialAtOneThreeAndFiveTimeConstants) {
    Start("Smoothing = 100;\n");
    ASSERT_TRUE(platform.boxes.empty());
    EXPECT_EQ(TickAfter(10), (Rgb{0, 0, 0}));  // the first colour is taken as it is
    screen.zoneColour[0] = {200, 100, 0};

    std::vector<Rgb> sent;
    for (int tick = 0; tick < 70; ++tick) {
        sent.push_back(TickAfter(10));
    }
    // 200 (1 - e^-t/tau) and 100 (1 - e^-t/tau) at t = tau, 3 tau, 5 tau.
    EXPECT_EQ(sent[9], (Rgb{126, 63, 0}));
    EXPECT_EQ(sent[29], (Rgb{190, 95, 0}));
    EXPECT_EQ(sent[49], (Rgb{199, 99, 0}));
    // Up without a step back, and all the way: no stopping one short.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_GE(sent[i][0], sent[i - 1][0]) << "tick " << i;
        EXPECT_GE(sent[i][1], sent[i - 1][1]) << "tick " << i;
    }
    EXPECT_EQ(sent.back(), (Rgb{200, 100, 0}));
    // The other zones did not change and were not held back by the one that did.
    EXPECT_EQ(TickAfter(10, 5), (Rgb{0, 0, 0}));
}

TEST_F(LightTickTest, ACutOfHalfTheZonesOrMoreJumpsInOneFrame) {
    struct Case {
        int zonesChanged;
        int step;
        bool cut;
    };
    const Case cases[] = {{14, 200, true}, {7, 64, true}, {6, 200, false}, {14, 63, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zonesChanged) + " zones by " + std::to_string(c.step));
        Start("Smoothing = 200;\n");
        Paint({10, 10, 10});
        TickAfter(10);
        for (int zone = 0; zone < c.zonesChanged; ++zone) {
            screen.zoneColour[static_cast<std::size_t>(zone)] = {
                10, static_cast<std::uint8_t>(10 + c.step), 10};
        }
        TickAfter(10);
        // Every zone that changed carries its new colour in the first frame after a cut, and
        // only part of the way there otherwise; the zones that did not change stay.
        for (int zone = 0; zone < 14; ++zone) {
            const int green = Sent(zone)[1];
            if (zone >= c.zonesChanged) {
                EXPECT_EQ(green, 10) << "zone " << zone;
            } else {
                EXPECT_EQ(green == 10 + c.step, c.cut) << "zone " << zone << ": " << green;
                EXPECT_GT(green, 10) << "zone " << zone;
            }
        }
    }
}

TEST_F(LightTickTest, ATargetAlternatingByOneStepGivesASteadyOutput) {
    for (const char* smoothing :
         {"Smoothing = 50;\n", "Smoothing = 100;\n", "Smoothing = 1000;\n"}) {
        SCOPED_TRACE(smoothing);
        Start(smoothing);
        Paint({100, 100, 100});
        TickAfter(10);
        std::vector<Rgb> sent;
        for (int tick = 0; tick < 200; ++tick) {
            screen.zoneColour[0] = tick % 2 == 0 ? Rgb{101, 99, 100} : Rgb{100, 100, 101};
            sent.push_back(TickAfter(10));
        }
        // After the first moves, one colour for good.
        for (std::size_t i = 20; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i], sent[19]) << "tick " << i;
        }
    }
}

TEST_F(LightTickTest, ALateTickMovesFurtherAndShortTicksAgreeWithLongOnes) {
    // One step of 0 to 200 with tau 100 ms, seen after a tick of 10 ms and of 50 ms.
    Start("Smoothing = 100;\n");
    TickAfter(10);
    screen.zoneColour[0] = {200, 200, 200};
    const int afterShort = TickAfter(10)[0];
    Start("Smoothing = 100;\n");
    Paint({0, 0, 0});
    TickAfter(10);
    screen.zoneColour[0] = {200, 200, 200};
    const int afterLate = TickAfter(50)[0];
    EXPECT_LT(afterShort, afterLate);

    // The same step in ticks of 10 ms and of 20 ms: at every 20 ms, within one step.
    std::vector<int> tenMs;
    std::vector<int> twentyMs;
    for (auto [period, values] : {std::pair{10, &tenMs}, std::pair{20, &twentyMs}}) {
        Start("Smoothing = 100;\n");
        Paint({0, 0, 0});
        TickAfter(period);
        screen.zoneColour[0] = {200, 200, 200};
        for (int t = period; t <= 600; t += period) {
            const int red = TickAfter(period)[0];
            if (t % 20 == 0) {
                values->push_back(red);
            }
        }
    }
    ASSERT_EQ(tenMs.size(), twentyMs.size());
    for (std::size_t i = 0; i < tenMs.size(); ++i) {
        EXPECT_LE(std::abs(tenMs[i] - twentyMs[i]), 1) << (i + 1) * 20 << " ms";
    }
}

TEST_F(LightTickTest, ASliderMoveShowsAtOnceWhileTheColourStillFades) {
    Start("Smoothing = 500;\n");
    Paint({0, 0, 0});
    TickAfter(10);
    screen.zoneColour[0] = {200, 200, 200};
    const Rgb before = TickAfter(10);
    ASSERT_GT(before[1], 0);
    ASSERT_LT(before[1], 200);
    app.OnSliderMoved(Slider::Red, 0);
    const Rgb after = TickAfter(10);
    EXPECT_EQ(after[0], 0);  // red switched off in this very frame
    EXPECT_GT(after[1], before[1]);
    EXPECT_LT(after[1], 200);
}

TEST_F(LightTickTest, GammaShapesTheFinalBytesAfterTheAdjustments) {
    struct Case {
        Rgb colour;
        Rgb sent;
    };
    // Red 2.2, green off, blue 0.5: 0 and 255 stay, 128 becomes 56 and 181.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {255, 255, 255}},
        {{128, 128, 128}, {56, 128, 181}},
        {{1, 1, 1}, {0, 1, 16}},
    };
    Start("Gamma_Red = 220;\nGamma_Blue = 50;\n");
    ASSERT_TRUE(platform.boxes.empty());
    for (const Case& c : cases) {
        Paint(c.colour);
        EXPECT_EQ(TickAfter(10), c.sent) << int{c.colour[0]};
    }
    // The brightness slider halves the colour before the gamma does its part.
    Paint({255, 255, 255});
    app.OnSliderMoved(Slider::Brightness, 128);
    EXPECT_EQ(TickAfter(10), (Rgb{55, 127, 180}));
}

TEST_F(LightTickTest, WrongValuesAreToldAndTheProgramGoesOnWithTheFeatureOff) {
    Start("Smoothing = 5000;\nGamma_Green = abc;\n");
    EXPECT_EQ(platform.boxes,
              (std::vector<FakeBox>{
                  {kApplicationTitle,
                   "Smoothing takes a whole number from 0 to 2000, not '5000', so smoothing is "
                   "off."},
                  {kApplicationTitle, "'abc' is not a valid integer value."}}));
    EXPECT_TRUE(app.TimerEnabled());
    Paint({10, 20, 30});
    TickAfter(10);
    Paint({200, 20, 30});
    EXPECT_EQ(TickAfter(10), (Rgb{200, 20, 30}));
}

}  // namespace
}  // namespace halovane
