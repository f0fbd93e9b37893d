// Halovane's HalovaneApp on the fake platform and the fake driver: start-up and its failures, the
// frame tick, the sliders, the notification area, power events and shutdown.

#include "halovane/halovane_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace halovane {
namespace {

namespace fs = std::filesystem;
using halo::D2xxFunction;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs each test in a folder of its own, where config.txt is looked for.
class HalovaneAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  (std::string("halovane_app_") + info->test_suite_name() + "_" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static void WriteConfig(const std::string& text) {
        std::ofstream("config.txt", std::ios::binary) << text;
    }

    // A layout in which every zone is 10 x 10 pixels on a 1600 x 900 screen, apart from the
    // general settings given.
    static std::string ConfigWith(const std::string& general) {
        std::string text = general;
        for (const char* stem : {"Left", "Left1", "Left2", "Left3", "Right", "Right1", "Right2",
                                 "Right3", "Top", "Top1", "Top2", "Bottom", "Bottom1", "Bottom2"}) {
            const std::string s(stem);
            text += s + "_X = 2;\n" + s + "_Y = 3;\n";
            text += s + "_W = 1;\n" + s + "_H = 1;\n";  // 16 x 9 pixels
        }
        return text;
    }

    void Start(const std::string& config) {
        WriteConfig(config);
        screen.size = {1600, 900};
        app.OnStart();
    }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const FakeBox& box : platform.boxes) {
            texts.push_back(box.caption + "|" + box.text);
        }
        return texts;
    }

    bool Logged(const std::string& line) const {
        return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
    }

    fs::path folder_;
    fs::path previous_;
    halo::FakeD2xx driver;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, &screen};
};

const std::string kTitle = kApplicationTitle;

TEST_F(HalovaneAppTest, StartUpRunsItsStepsInOrderAndStartsTheTimerLast) {
    Start(
        ConfigWith("Channels = 42;\nThreshold = 7;\nTimerFrame = 20;\nBrightness = 40;\n"
                   "Saturation = 1;\nHue_Red = 200;\nHue_Green = 128;\nHue_Blue = 0;\n"));

    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_THAT(
        driver.FunctionsCalled(),
        ElementsAre(D2xxFunction::ListDevices, D2xxFunction::Open, D2xxFunction::SetBaudRate,
                    D2xxFunction::SetDataCharacteristics, D2xxFunction::SetFlowControl,
                    D2xxFunction::SetTimeouts, D2xxFunction::ClrRts, D2xxFunction::ClrDtr));
    std::vector<std::string> expected = {"timer off", "get dc", "screen size"};
    for (int zone = 0; zone < 14; ++zone) {
        expected.push_back("bitmap " + std::to_string(zone) + " 16x9");
    }
    expected.insert(expected.end(), {"keep hidden", "sound resource/start.wav", "timer on 20"});
    EXPECT_THAT(platform.log, ElementsAreArray(expected));

    EXPECT_EQ(app.FrameLength(), 43);
    EXPECT_EQ(app.LinkStatus(), 0u);
    EXPECT_EQ(app.TimerInterval(), 20);
    EXPECT_TRUE(app.TimerEnabled());
    const halo::Adjustments& adj = app.Adjustments();
    EXPECT_EQ(adj.Threshold, 7);
    EXPECT_EQ(adj.Brightness, 40);
    EXPECT_EQ(adj.Saturation, 1);
    EXPECT_EQ(adj.RedGain, 200);
    EXPECT_EQ(adj.GreenGain, 128);
    EXPECT_EQ(adj.BlueGain, 0);
    // The value labels: the gains, then brightness and saturation with their prefixes. Sliders
    // that kept their position (saturation 1, green 128) still get their label.
    EXPECT_THAT(platform.labels, ElementsAre("200", "128", "0", "-40", "+1"));
    EXPECT_THAT(platform.shownPositions, ElementsAre(40, -1, 200, -1, 0));
    EXPECT_EQ(app.Zones()[0].X, 32);
    EXPECT_EQ(app.Zones()[0].Y, 27);
}

TEST_F(HalovaneAppTest, SettingsReachSlidersAsTheSlidersClampThem) {
    struct Case {
        const char* value;
        int position;
        const char* label;
    };
    const Case cases[] = {{"300", 255, "-255"}, {"65536", 0, "-0"}, {"-1", 255, "-255"},
                          {"$FF", 255, "-255"}, {"0", 0, "-0"},     {"1", 1, "-1"}};
    for (const Case& c : cases) {
        FakeHalovanePlatform freshPlatform;
        FakeScreenCapture freshScreen{freshPlatform.log};
        halo::FakeD2xx freshDriver;
        halo::DeviceLink freshLink{freshDriver.Api(), freshPlatform};
        HalovaneApp fresh{freshPlatform, freshScreen, freshLink};
        WriteConfig(ConfigWith(std::string("Brightness = ") + c.value + ";\n"));
        fresh.OnStart();
        EXPECT_EQ(fresh.SliderPosition(Slider::Brightness), c.position) << c.value;
        EXPECT_EQ(fresh.Adjustments().Brightness, c.position) << c.value;
        EXPECT_EQ(freshPlatform.labels[3], c.label) << c.value;
    }
}

TEST_F(HalovaneAppTest, EmptySettingsFileGivesOneEverywhere) {
    Start("");
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(app.FrameLength(), 2);
    EXPECT_EQ(app.Adjustments().Threshold, 1);
    EXPECT_EQ(app.TimerInterval(), 1);
    EXPECT_THAT(platform.labels, ElementsAre("1", "1", "1", "-1", "+1"));
    // 1 percent of 1600 x 900.
    for (const halo::ZoneRect& rect : app.Zones()) {
        EXPECT_EQ(rect.X, 16);
        EXPECT_EQ(rect.Y, 9);
        EXPECT_EQ(rect.W, 16);
        EXPECT_EQ(rect.H, 9);
    }
}

TEST_F(HalovaneAppTest, TimerFrameOfZeroArmsNoTimerAndSeventyThousandWraps) {
    Start(ConfigWith("TimerFrame = 0;\n"));
    EXPECT_TRUE(app.TimerEnabled());
    EXPECT_FALSE(platform.timerArmed);

    FakeHalovanePlatform otherPlatform;
    FakeScreenCapture otherScreen{otherPlatform.log};
    halo::FakeD2xx otherDriver;
    halo::DeviceLink otherLink{otherDriver.Api(), otherPlatform};
    HalovaneApp other{otherPlatform, otherScreen, otherLink};
    WriteConfig(ConfigWith("TimerFrame = 70000;\n"));
    other.OnStart();
    EXPECT_EQ(other.TimerInterval(), 4464);
    EXPECT_TRUE(otherPlatform.timerArmed);
}

// What an error at each start-up step leaves done.
TEST_F(HalovaneAppTest, MissingSettingsFileStopsStartUpWithTheWindowShown) {
    screen.size = {1600, 900};
    app.OnStart();
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|File not found."));
    EXPECT_FALSE(platform.hiddenAtStart);
    EXPECT_FALSE(platform.timerArmed);
    EXPECT_FALSE(app.TimerEnabled());
    EXPECT_FALSE(screen.open);
    EXPECT_FALSE(Logged("sound resource/start.wav"));
    EXPECT_EQ(app.FrameLength(), 0);
    EXPECT_EQ(app.Adjustments().Threshold, 0);
    EXPECT_EQ(app.TimerInterval(), 100);
    // The device was opened and set up before the file was read, and stays open.
    EXPECT_EQ(driver.CallCount(D2xxFunction::ClrDtr), 1u);
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 0u);
}

TEST_F(HalovaneAppTest, ValueErrorKeepsEveryKeyBeforeIt) {
    Start(
        ConfigWith("Channels = 42;\nThreshold = 9;\nTimerFrame = 30;\nBrightness = 5;\n"
                   "Saturation = 6;\nHue_Red = 7;\nHue_Green = 4 2;\nHue_Blue = 99;\n"));
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|'4 2' is not a valid integer value."));
    EXPECT_TRUE(screen.open);
    EXPECT_EQ(app.FrameLength(), 43);
    EXPECT_EQ(app.Adjustments().Threshold, 9);
    EXPECT_EQ(app.TimerInterval(), 30);
    EXPECT_EQ(app.SliderPosition(Slider::Brightness), 5);
    EXPECT_EQ(app.SliderPosition(Slider::Red), 7);
    EXPECT_EQ(app.SliderPosition(Slider::Green), 128);
    EXPECT_EQ(app.SliderPosition(Slider::Blue), 128);
    EXPECT_FALSE(app.TimerEnabled());
    EXPECT_FALSE(platform.hiddenAtStart);
    EXPECT_EQ(std::count(screen.hasBitmap.begin(), screen.hasBitmap.end(), true), 0);
}

TEST_F(HalovaneAppTest, ChannelsWithoutSemicolonShowsTheEmptyValueMessage) {
    Start("Channels = 42\n");
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|'' is not a valid integer value."));
    EXPECT_EQ(app.FrameLength(), 0);
}

TEST_F(HalovaneAppTest, ZoneValueErrorKeepsTheZonesReadBeforeItAndMakesNoBitmap) {
    std::string config = ConfigWith("");
    config = "Right_W = wide;\n" + config;
    Start(config);
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|'wide' is not a valid integer value."));
    // Left, Left1, Left2, Left3 and then Right_X, Right_Y are read before Right_W.
    EXPECT_EQ(app.Zones()[1].W, 16);  // Left
    EXPECT_EQ(app.Zones()[13].H, 9);  // Left3
    EXPECT_EQ(app.Zones()[0].X, 32);  // Right
    EXPECT_EQ(app.Zones()[0].Y, 27);
    EXPECT_EQ(app.Zones()[0].W, 0);
    EXPECT_EQ(app.Zones()[2].X, 0);  // Top, never read
    EXPECT_EQ(std::count(screen.hasBitmap.begin(), screen.hasBitmap.end(), true), 0);
    EXPECT_FALSE(app.CaptureReady());
}

TEST_F(HalovaneAppTest, BitmapFailureKeepsEarlierBitmapsAndStopsStartUp) {
    screen.failingBitmapZone = 3;
    Start(ConfigWith("Channels = 42;\n"));
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|Out of system resources."));
    EXPECT_THAT(screen.hasBitmap, ElementsAre(true, true, true, false, false, false, false, false,
                                              false, false, false, false, false, false));
    EXPECT_FALSE(app.TimerEnabled());
    EXPECT_FALSE(platform.hiddenAtStart);
}

TEST_F(HalovaneAppTest, FailingStartSoundShowsItsBoxBeforeTheTimerStarts) {
    platform.failingSounds = {"resource/start.wav"};
    bool timerOnDuringBox = true;
    platform.onBox = [&](const FakeBox&) { timerOnDuringBox = platform.timerArmed; };
    Start(ConfigWith("TimerFrame = 20;\n"));
    EXPECT_THAT(Boxes(), ElementsAre("Error|Problem playing sound file"));
    EXPECT_FALSE(timerOnDuringBox);
    EXPECT_TRUE(platform.timerArmed);
}

TEST_F(HalovaneAppTest, NoTimerLeftIsReportedUnderTheApplicationTitle) {
    platform.timerUnavailable = true;
    Start(ConfigWith("TimerFrame = 20;\n"));
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|Not enough timers available."));
    EXPECT_TRUE(platform.hiddenAtStart);
}

TEST_F(HalovaneAppTest, DeviceThatCannotBeOpenedEndsTheProgramAtTheFirstTick) {
    driver.deviceCount = 0;
    driver.SetStatus(D2xxFunction::Open, 2);
    driver.SetStatus(D2xxFunction::GetQueueStatus, 1);
    Start(ConfigWith("Channels = 42;\nTimerFrame = 20;\n"));
    EXPECT_THAT(Boxes(), ElementsAre("Error|FT_Open - Device Not Found...."));
    EXPECT_EQ(app.LinkStatus(), 2u);
    EXPECT_EQ(driver.CallCount(D2xxFunction::SetBaudRate), 0u);
    EXPECT_TRUE(Logged("sound resource/start.wav"));

    app.OnTick();
    EXPECT_THAT(Boxes(), ElementsAre("Error|FT_Open - Device Not Found....",
                                     "Error|FT_GetQueueStatus - Invalid Handle..."));
    EXPECT_EQ(driver.CallCount(D2xxFunction::Write), 0u);
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 0u);
    EXPECT_TRUE(platform.closeRequested);
    EXPECT_TRUE(Logged("sound resource/close.wav"));
    EXPECT_FALSE(platform.timerArmed);
}

TEST_F(HalovaneAppTest, TwoDevicesAreOpenedByTheControllerDescription) {
    driver.deviceCount = 2;
    Start(ConfigWith(""));
    ASSERT_EQ(driver.CallCount(D2xxFunction::OpenEx), 1u);
    EXPECT_EQ(driver.CallCount(D2xxFunction::Open), 0u);
    for (const halo::FakeD2xxCall& call : driver.Calls()) {
        if (call.function == D2xxFunction::OpenEx) {
            EXPECT_EQ(call.description, kControllerDescription);
        }
    }
}

// The frame tick.
struct FrameCase {
    int channels;
    int frameLength;
    int sampledZones;
};

class FrameLengthTest : public HalovaneAppTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameLengthTest, SamplesTheSlotsWhoseFirstByteIsSentAndWritesOnce) {
    const FrameCase& c = GetParam();
    for (int zone = 0; zone < 14; ++zone) {
        screen.zoneColour[zone] = {static_cast<std::uint8_t>(10 + zone),
                                   static_cast<std::uint8_t>(100 + zone),
                                   static_cast<std::uint8_t>(200 + zone)};
    }
    Start(ConfigWith("Channels = " + std::to_string(c.channels) +
                     ";\nThreshold = 0;\nBrightness = 0;\nSaturation = 0;\nHue_Red = 128;\n"
                     "Hue_Green = 128;\nHue_Blue = 128;\nTimerFrame = 20;\n"));
    ASSERT_TRUE(platform.boxes.empty());
    driver.ClearCalls();
    platform.log.clear();

    app.OnTick();

    EXPECT_EQ(screen.captures, c.sampledZones);
    // One tick begun, before every zone of the frame was captured, once.
    EXPECT_EQ(screen.ticks, 1);
    EXPECT_EQ(screen.capturesOutsideATick, 0);
    ASSERT_EQ(driver.CallCount(D2xxFunction::Write), 1u);
    EXPECT_THAT(driver.FunctionsCalled(),
                ElementsAre(D2xxFunction::GetQueueStatus, D2xxFunction::Write));
    std::vector<std::uint8_t> expected(c.frameLength, 0);
    if (c.frameLength > 0) {
        expected[0] = 0xFF;
    }
    for (int zone = 0; zone < c.sampledZones; ++zone) {
        for (int channel = 0; channel < 3; ++channel) {
            const int offset = 3 * zone + 1 + channel;
            if (offset < c.frameLength) {
                expected[offset] = screen.zoneColour[zone][channel];
            }
        }
    }
    ASSERT_EQ(driver.Frames().size(), 1u);
    EXPECT_THAT(driver.Frames()[0], ElementsAreArray(expected));
    EXPECT_EQ(platform.log.front(), "timer off");
    EXPECT_EQ(platform.log.back(), "timer on 20");
}

INSTANTIATE_TEST_SUITE_P(Channels, FrameLengthTest,
                         ::testing::Values(FrameCase{42, 43, 14}, FrameCase{3, 4, 1},
                                           FrameCase{4, 5, 2}, FrameCase{6, 7, 2},
                                           FrameCase{0, 1, 0}, FrameCase{45, 46, 14},
                                           FrameCase{300, 45, 14}, FrameCase{255, 0, 0}));

TEST_F(HalovaneAppTest, TickAppliesTheAdjustmentsOfTheSliders) {
    screen.zoneColour[0] = {200, 100, 50};
    screen.zoneColour[1] = {10, 200, 30};
    Start(
        ConfigWith("Channels = 6;\nThreshold = 20;\nBrightness = 51;\nSaturation = 64;\n"
                   "Hue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\n"));
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 1u);
    std::uint8_t second[3];
    halo::AdjustColour({10, 200, 30}, app.Adjustments(), second);
    EXPECT_THAT(driver.Frames()[0], ElementsAre(0xFF, 193, 73, 0, second[0], second[1], second[2]));

    // A slider move takes effect at the next tick.
    app.OnSliderMoved(Slider::Brightness, 255);
    EXPECT_EQ(platform.labels[3], "-255");
    app.OnTick();
    EXPECT_THAT(driver.Frames()[1], ElementsAre(0xFF, 0, 0, 0, 0, 0, 0));
}

// A zone whose capture says its pixels did not change keeps the colour bytes worked out at its
// previous tick while the adjustments are the same; otherwise they are worked out afresh from
// the pixels. Zone 0 is painted kBefore for a first tick and kAfter (the same when the capture
// tells the truth) for a second, with what the case does in between. A capture that says
// "unchanged" while its pixels differ shows whether the core read them.
struct ReuseCase {
    const char* name;
    bool unchangedAtFirstTick;  // the capture says "unchanged" already at the first tick
    bool changed;               // what the capture says at the second tick
    bool repainted;             // the zone shows kAfter at the second tick, not kBefore
    // Slider moves between the ticks, -1 for none; a second move to the same slider's first
    // position puts it back.
    int slider;
    int position;
    bool movedBack;
    bool startedAgain;  // a start-up between the ticks
    bool reused;        // the second frame repeats the first one's bytes
};

// Names the case in test listings.
void PrintTo(const ReuseCase& c, std::ostream* out) {
    *out << c.name;
}

class ZoneColourReuseTest : public HalovaneAppTest,
                            public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(ZoneColourReuseTest, FramesMatchAFullCaptureAndUnchangedZonesAreNotRead) {
    const ReuseCase& c = GetParam();
    constexpr std::array<std::uint8_t, 3> kBefore{200, 100, 50};
    constexpr std::array<std::uint8_t, 3> kAfter{30, 180, 90};
    const auto fresh = [this](const std::array<std::uint8_t, 3>& colour) {
        std::uint8_t rgb[3];
        halo::AdjustColour({colour[0], colour[1], colour[2]}, app.Adjustments(), rgb);
        return std::vector<std::uint8_t>{0xFF, rgb[0], rgb[1], rgb[2]};
    };
    screen.zoneColour[0] = kBefore;
    screen.reportUnchanged[0] = c.unchangedAtFirstTick;
    Start(
        ConfigWith("Channels = 3;\nThreshold = 4;\nBrightness = 10;\nSaturation = 20;\n"
                   "Hue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\n"));
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 1u);
    // The first tick after a start-up works the colour out, whatever the capture says.
    const std::vector<std::uint8_t> first = fresh(kBefore);
    EXPECT_EQ(driver.Frames()[0], first);

    if (c.slider >= 0) {
        const auto slider = static_cast<Slider>(c.slider);
        const int was = app.SliderPosition(slider);
        app.OnSliderMoved(slider, c.position);
        if (c.movedBack) {
            app.OnSliderMoved(slider, was);
        }
    }
    if (c.startedAgain) {
        app.OnStart();
        ASSERT_TRUE(platform.boxes.empty()) << Boxes().front();
    }
    screen.zoneColour[0] = c.repainted ? kAfter : kBefore;
    screen.reportUnchanged[0] = !c.changed;
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 2u);
    // What a full capture gives for the picture shown now.
    const std::vector<std::uint8_t> full = fresh(c.repainted ? kAfter : kBefore);
    if (c.reused) {
        EXPECT_EQ(driver.Frames()[1], first);
    } else {
        EXPECT_EQ(driver.Frames()[1], full);
        EXPECT_NE(driver.Frames()[1], first) << "the case does not tell reuse from a reduction";
    }
}

constexpr int kBrightness = static_cast<int>(Slider::Brightness);
constexpr int kSaturation = static_cast<int>(Slider::Saturation);
constexpr int kRed = static_cast<int>(Slider::Red);
constexpr int kGreen = static_cast<int>(Slider::Green);
constexpr int kBlue = static_cast<int>(Slider::Blue);

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneColourReuseTest,
    ::testing::Values(
        // Unchanged with the same adjustments: the pixels are not read (they differ, yet the
        // bytes stay), also when a slider went away and came back.
        ReuseCase{"unchanged_same_adjustments", false, false, true, -1, 0, false, false, true},
        ReuseCase{"unchanged_slider_moved_back", false, false, true, kRed, 60, true, false, true},
        // Unchanged, a slider moved: worked out again from the same pixels.
        ReuseCase{"unchanged_brightness_moved", false, false, false, kBrightness, 90, false, false,
                  false},
        ReuseCase{"unchanged_saturation_moved", false, false, false, kSaturation, 200, false, false,
                  false},
        ReuseCase{"unchanged_red_moved", false, false, false, kRed, 40, false, false, false},
        ReuseCase{"unchanged_green_moved", false, false, false, kGreen, 250, false, false, false},
        ReuseCase{"unchanged_blue_moved", false, false, false, kBlue, 0, false, false, false},
        // Changed: worked out from the new pixels.
        ReuseCase{"changed", false, true, true, -1, 0, false, false, false},
        // A capture that says "unchanged" from the first tick on: the first tick still works
        // the colour out (checked above), the second reuses it.
        ReuseCase{"unchanged_from_the_first_tick", true, false, true, -1, 0, false, false, true},
        // A start-up in between makes the zones again: their first tick works the colour out.
        ReuseCase{"unchanged_after_a_new_start_up", false, false, true, -1, 0, false, true, false}),
    [](const ::testing::TestParamInfo<ReuseCase>& tested) { return tested.param.name; });

TEST_F(HalovaneAppTest, ZoneOfZeroWidthIsSentAsBlackWithoutABitmap) {
    screen.zoneColour[0] = {50, 60, 70};
    screen.zoneColour[1] = {1, 2, 3};
    std::string config =
        "Channels = 6;\nHue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\n"
        "Saturation = 0;\nBrightness = 0;\nThreshold = 0;\nLeft_W = 0;\n";
    Start(ConfigWith(config));
    EXPECT_FALSE(screen.hasBitmap[1]);
    app.OnTick();
    EXPECT_THAT(driver.Frames()[0], ElementsAre(0xFF, 50, 60, 70, 0, 0, 0));
}

// One tick of a scenario: the zones (a bit each) the source has no picture for, the grey every
// zone shows, whether a frame goes out, and the zones whose slots carry the colour they were sent
// with before instead of that grey.
struct PictureTick {
    std::uint16_t withoutPicture;
    std::uint8_t grey;
    bool frame;
    std::uint16_t kept = 0;
};
struct PictureCase {
    const char* name;
    std::vector<PictureTick> ticks;
};

constexpr std::uint16_t kAllZones = (1u << halo::ZoneCount) - 1;

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstPictureTest : public HalovaneAppTest,
                         public ::testing::WithParamInterface<PictureCase> {};

// A frame carries only colours that were on the screen: before the source's first picture (at
// start, after a cast came back) no frame goes out while the health check goes on, and a zone
// made again keeps its last colour until its first reading.
TEST_P(FirstPictureTest, NoFrameCarriesAColourThatWasNeverOnTheScreen) {
    Start(
        ConfigWith("Channels = 42;\nHue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\n"
                   "Saturation = 0;\nBrightness = 0;\nThreshold = 0;\n"));
    std::vector<std::uint8_t> previous;
    for (std::size_t t = 0; t < GetParam().ticks.size(); ++t) {
        const PictureTick& tick = GetParam().ticks[t];
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            screen.withoutPicture[zone] = (tick.withoutPicture >> zone & 1u) != 0;
            screen.zoneColour[zone] = {tick.grey, tick.grey, tick.grey};
        }
        driver.ClearCalls();
        app.OnTick();
        EXPECT_THAT(driver.FunctionsCalled(), ::testing::Contains(D2xxFunction::GetQueueStatus))
            << "tick " << t;
        if (!tick.frame) {
            EXPECT_TRUE(driver.Frames().empty()) << "tick " << t;
            continue;
        }
        ASSERT_EQ(driver.Frames().size(), 1u) << "tick " << t;
        const std::vector<std::uint8_t>& frame = driver.Frames()[0];
        ASSERT_EQ(frame.size(), 43u);
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            const std::size_t slot = halo::ZoneTable[zone].SlotOffset;
            const bool kept = (tick.kept >> zone & 1u) != 0;
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_EQ(frame[slot + c], kept ? previous[slot + c] : tick.grey)
                    << "tick " << t << ", zone " << zone;
            }
        }
        previous = frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FirstPictureTest,
    ::testing::Values(
        PictureCase{"first_picture_after_start",
                    {{kAllZones, 10, false}, {kAllZones, 20, false}, {0, 30, true}}},
        PictureCase{"cast_back_without_a_picture",
                    {{0, 10, true}, {kAllZones, 20, false}, {kAllZones, 30, false}, {0, 40, true}}},
        PictureCase{"zones_made_again_keep_their_colour",
                    {{0, 10, true}, {0x21, 20, true, 0x21}, {0, 30, true}}},
        PictureCase{"a_zone_never_sent_holds_the_frame",
                    {{0x08, 10, false}, {0x08, 20, false}, {0, 30, true}}}),
    [](const ::testing::TestParamInfo<PictureCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(HalovaneAppTest, FailedWriteShowsItsBoxAndTheNextTickGoesOn) {
    Start(ConfigWith("Channels = 3;\nTimerFrame = 20;\n"));
    driver.ScriptStatuses(D2xxFunction::Write, {4});
    app.OnTick();
    EXPECT_THAT(Boxes(), ElementsAre("Error|FT_Write - General IO Error..."));
    EXPECT_EQ(app.LinkStatus(), 0u);
    EXPECT_TRUE(platform.timerArmed);
    app.OnTick();
    EXPECT_EQ(driver.CallCount(D2xxFunction::Write), 2u);
}

TEST_F(HalovaneAppTest, LostDeviceEndsTheProgramWithoutClosingItAndNoTickFollows) {
    Start(ConfigWith("Channels = 42;\nTimerFrame = 20;\n"));
    app.OnTick();
    driver.SetStatus(D2xxFunction::GetQueueStatus, 4);
    driver.ClearCalls();
    platform.log.clear();

    app.OnTick();
    EXPECT_THAT(driver.FunctionsCalled(), ElementsAre(D2xxFunction::GetQueueStatus));
    EXPECT_THAT(platform.log,
                ElementsAre("timer off", "box Error: FT_GetQueueStatus - General IO Error...",
                            "timer off", "sound resource/close.wav", "release dc", "close window"));
    EXPECT_EQ(app.LinkStatus(), 4u);

    // A timer message still queued, or a resume, must not reach the device any more.
    driver.ClearCalls();
    app.OnPowerBroadcast(kPowerResume);
    app.OnTick();
    EXPECT_TRUE(driver.Calls().empty());
}

// A screen that lost its picture for good (the user stopped sharing it) would only give black,
// on every platform: its ticks send no frame and leave the device and the timer alone, and the
// user is told once, also when ticks come while the box is up.
TEST_F(HalovaneAppTest, LostScreenSendsNoFramesAndSaysSoOnce) {
    Start(ConfigWith("Channels = 42;\nTimerFrame = 20;\n"));
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 1u);
    screen.lost = true;
    screen.lostText = "Screen sharing was stopped.";
    platform.onBox = [this](const FakeBox&) { app.OnTick(); };
    driver.ClearCalls();
    platform.log.clear();

    app.OnTick();
    app.OnTick();
    EXPECT_THAT(Boxes(), ElementsAre(kTitle + "|Screen sharing was stopped."));
    EXPECT_TRUE(driver.Calls().empty());
    EXPECT_TRUE(driver.Frames().empty());
    EXPECT_THAT(platform.log, ElementsAre("box " + kTitle + ": Screen sharing was stopped."));
    EXPECT_TRUE(platform.timerArmed);
}

// A source that gets its picture back by itself (a screen cast ended in sleep) holds the
// frames without a box; one the user can ask for again comes back through "Share the screen
// again", and a later loss, or a failed attempt, is told once more.
TEST_F(HalovaneAppTest, RecoveringAndSharingAgainHoldTheFramesAndTellEachLossOnce) {
    Start(ConfigWith("Channels = 42;\nTimerFrame = 20;\n"));
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 1u);
    driver.ClearCalls();

    screen.recovering = true;
    app.OnTick();
    EXPECT_TRUE(driver.Frames().empty());
    EXPECT_TRUE(Boxes().empty());
    screen.recovering = false;

    screen.lost = true;
    screen.lostText = "Stopped.";
    app.OnShareScreenAgainClicked();  // not offered by this source: nothing happens
    EXPECT_EQ(screen.sharedAgain, 0);
    screen.canShareAgain = true;
    app.OnTick();
    EXPECT_TRUE(app.CanShareScreenAgain());
    app.OnShareScreenAgainClicked();
    EXPECT_EQ(screen.sharedAgain, 1);
    EXPECT_FALSE(app.CanShareScreenAgain());
    app.OnTick();
    EXPECT_EQ(driver.Frames().size(), 1u);

    screen.lost = true;
    app.OnTick();
    screen.shareAgainWorks = false;
    app.OnShareScreenAgainClicked();
    app.OnTick();
    app.OnTick();
    EXPECT_THAT(Boxes(),
                ElementsAre(kTitle + "|Stopped.", kTitle + "|Stopped.", kTitle + "|Stopped."));
    EXPECT_EQ(driver.Frames().size(), 1u);
}

// Refused at the very start, the screen has no size and every zone is laid out empty. When
// "Share the screen again" brings a picture, the zones are laid out for its size as at start,
// and the frames carry the zones' colours; a later share keeps that layout.
TEST_F(HalovaneAppTest, SharingAgainAfterARefusalAtStartLaysTheZonesOutForTheSharedScreen) {
    screen.lost = true;
    screen.lostText = "Refused.";
    screen.canShareAgain = true;
    for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
        screen.zoneColour[zone] = {static_cast<std::uint8_t>(100 + zone), 50, 20};
    }
    WriteConfig(ConfigWith("Channels = 42;\nTimerFrame = 20;\n"));
    screen.size = {0, 0};
    app.OnStart();
    app.OnTick();
    ASSERT_THAT(Boxes(), ElementsAre(kTitle + "|Refused."));
    EXPECT_EQ(std::count(screen.hasBitmap.begin(), screen.hasBitmap.end(), true), 0);

    screen.size = {1920, 1080};
    app.OnShareScreenAgainClicked();
    std::array<halo::ZoneRect, halo::ZoneCount> expected{};
    halo::LayoutZones(
        1920, 1080, [this](std::string_view key) { return app.SettingValue(key); }, expected);
    for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
        EXPECT_EQ(app.Zones()[zone].W, expected[zone].W) << "zone " << zone;
        EXPECT_EQ(app.Zones()[zone].H, expected[zone].H) << "zone " << zone;
        EXPECT_EQ(screen.hasBitmap[zone], expected[zone].W != 0 && expected[zone].H != 0);
    }
    app.OnTick();
    ASSERT_EQ(driver.Frames().size(), 1u);
    std::uint8_t first[3];
    halo::AdjustColour({100, 50, 20}, app.Adjustments(), first);
    EXPECT_EQ(driver.Frames()[0][1], first[0]);

    // Lost and shared again at another size: the zones keep their places.
    screen.lost = true;
    app.OnTick();
    screen.lost = false;
    screen.size = {1280, 720};
    app.OnShareScreenAgainClicked();
    EXPECT_EQ(app.Zones()[0].W, expected[0].W);
}

TEST_F(HalovaneAppTest, SleepAndWakeAreToldToTheScreen) {
    Start(ConfigWith("TimerFrame = 20;\n"));
    app.OnPowerBroadcast(kPowerSuspend);
    EXPECT_EQ(screen.suspends, 1);
    EXPECT_EQ(screen.resumes, 0);
    app.OnPowerBroadcast(kPowerResume);
    EXPECT_EQ(screen.resumes, 1);
}

TEST_F(HalovaneAppTest, CloseLabelClosesTheDeviceOnlyWhileTheLinkIsHealthy) {
    Start(ConfigWith("TimerFrame = 20;\n"));
    driver.ClearCalls();
    platform.log.clear();
    app.OnCloseClicked();
    EXPECT_THAT(driver.FunctionsCalled(), ElementsAre(D2xxFunction::Close));
    EXPECT_THAT(platform.log,
                ElementsAre("timer off", "sound resource/close.wav", "release dc", "close window"));
    EXPECT_EQ(link.DeviceHandle, driver.openHandle);

    // Shutdown runs once.
    app.OnCloseClicked();
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 1u);
}

TEST_F(HalovaneAppTest, CloseAfterFailedStartUpReleasesNothingTaken) {
    app.OnStart();  // no config.txt: stops before the desktop DC is taken
    platform.log.clear();
    app.OnCloseClicked();
    EXPECT_THAT(platform.log,
                ElementsAre("timer off", "sound resource/close.wav", "release dc", "close window"));
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 1u);
}

TEST_F(HalovaneAppTest, MinimiseLabelAndTrayClickMoveBetweenIconAndWindow) {
    Start(ConfigWith(""));
    platform.log.clear();
    app.OnTrayIconClicked();
    EXPECT_THAT(platform.log, ElementsAre("tray off", "show window", "restore", "bring to front",
                                          "sound resource/norm_win.wav"));
    EXPECT_TRUE(platform.windowVisible);
    EXPECT_FALSE(platform.trayVisible);

    platform.log.clear();
    app.OnMinimiseClicked();
    EXPECT_THAT(platform.log,
                ElementsAre("minimize", "hide to tray", "sound resource/min_win.wav"));
    EXPECT_FALSE(platform.windowVisible);
    EXPECT_TRUE(platform.trayVisible);
}

TEST_F(HalovaneAppTest, SuspendStopsAndResumeRestartsTheFrames) {
    Start(ConfigWith("TimerFrame = 20;\n"));
    platform.log.clear();
    app.OnPowerBroadcast(kPowerSuspend);
    EXPECT_FALSE(platform.timerArmed);
    app.OnPowerBroadcast(18);  // automatic resume only: frames stay stopped
    app.OnPowerBroadcast(10);
    EXPECT_FALSE(platform.timerArmed);
    app.OnPowerBroadcast(kPowerResume);
    EXPECT_TRUE(platform.timerArmed);
    EXPECT_THAT(platform.log, ElementsAre("timer off", "sound resource/hi.wav", "timer on 20"));
}

TEST_F(HalovaneAppTest, TickAfterCutShortStartUpChecksTheLinkButSamplesAndWritesNothing) {
    Start("Channels = 42;\nTimerFrame = 20;\nLeft_X = oops;\n");
    ASSERT_EQ(platform.boxes.size(), 1u);
    driver.ClearCalls();
    app.OnPowerBroadcast(kPowerResume);
    app.OnTick();
    EXPECT_THAT(driver.FunctionsCalled(), ElementsAre(D2xxFunction::GetQueueStatus));
    EXPECT_EQ(screen.captures, 0);
    EXPECT_TRUE(platform.timerArmed);
}

TEST_F(HalovaneAppTest, ResumeDuringABoxOfATickRestartsTheTimerAtOnce) {
    Start(ConfigWith("Channels = 3;\nTimerFrame = 20;\n"));
    driver.ScriptStatuses(D2xxFunction::Write, {4});
    bool armedInsideBox = false;
    platform.onBox = [&](const FakeBox&) {
        app.OnPowerBroadcast(kPowerResume);
        armedInsideBox = platform.timerArmed;
    };
    app.OnTick();
    EXPECT_TRUE(armedInsideBox);
    EXPECT_TRUE(platform.timerArmed);
}

TEST_F(HalovaneAppTest, IntToByteUsesTheThreshold) {
    Start(ConfigWith("Threshold = 20;\n"));
    const std::uint8_t threshold = app.Adjustments().Threshold;
    EXPECT_EQ(halo::ClampToByte(19, threshold), 0);
    EXPECT_EQ(halo::ClampToByte(20, threshold), 20);
    EXPECT_EQ(halo::ClampToByte(-5, threshold), 0);
    EXPECT_EQ(halo::ClampToByte(300, threshold), 255);
}

}  // namespace
}  // namespace halovane
