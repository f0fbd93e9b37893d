// Halovane's Qt window driven in process on the offscreen platform: the fallbacks where there is
// no notification area, the frame timer, and the sliders and labels feeding the core as the
// Win32 layer does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "platform/linux/halovane/halovane_window.h"
#include "platform/linux/system/autostart_entry.h"
#include "platform/linux/ui/qt_controls.h"
#include "tests/linux_qt/trace_reader.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_screen_capture.h"

namespace halovane::qt {
namespace {

using Events = std::vector<std::string>;

// A window with a core attached, on a fake driver; the icon and the window start as the real
// program's do.
class HalovaneWindowTest : public halo::qt::testing::TracedTest {
  protected:
    void SetUp() override {
        TracedTest::SetUp();
        window_.Create();
        window_.Attach(app_);
    }
    void TearDown() override {
        window_.Destroy();
        TracedTest::TearDown();
    }
    QWidget& Widget() { return *window_.Widget(); }
    std::vector<halo::qt::TrackBar*> TrackBars() {
        // Created in order; TrackBar has no meta-object of its own, so look for sliders.
        std::vector<halo::qt::TrackBar*> bars;
        for (QSlider* slider : Widget().findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) {
            bars.push_back(static_cast<halo::qt::TrackBar*>(slider));
        }
        return bars;
    }
    bool HasLabel(const QString& text) {
        for (const QLabel* label : Widget().findChildren<QLabel*>()) {
            if (label->text() == text) {
                return true;
            }
        }
        return false;
    }

    halo::FakeD2xx driver_;
    HalovaneWindow window_;
    std::vector<std::string> screenLog_;
    FakeScreenCapture screen_{screenLog_};
    halo::DeviceLink link_{driver_.Api(), window_};
    HalovaneApp app_{window_, screen_, link_, &screen_};
};

TEST_F(HalovaneWindowTest, WithoutATrayStartUpLeavesTheWindowOnTheTaskbar) {
    // The icon is meant to be there from the window's creation on.
    EXPECT_EQ(TakeEvents(), Events{"tray add failed"});
    window_.KeepMainWindowHiddenAtStart();
    window_.ShowAfterCreate();
    // Hidden, the program could not be reached: it waits minimised instead.
    EXPECT_TRUE(Widget().isVisible());
    EXPECT_TRUE(Widget().isMinimized());
    EXPECT_EQ(TakeEvents(), Events{"window minimized at start"});
}

TEST_F(HalovaneWindowTest, WithoutATrayMinimisingGoesToTheTaskbarAndTheIconWaitsForATray) {
    TakeEvents();
    window_.ShowMainWindow();
    // The "__" label's steps.
    window_.MinimizeApplication();
    window_.HideToTray();
    EXPECT_TRUE(Widget().isVisible());
    EXPECT_TRUE(Widget().isMinimized());
    EXPECT_EQ(TakeEvents(),
              (Events{"window shown", "window minimized to taskbar", "tray add failed"}));
    // The icon click's steps bring it back.
    window_.SetTrayIconVisible(false);
    window_.ShowMainWindow();
    window_.RestoreApplication();
    window_.BringApplicationToFront();
    EXPECT_TRUE(Widget().isVisible());
    EXPECT_FALSE(Widget().isMinimized());
    EXPECT_EQ(TakeEvents(), Events{"window shown"});
}

TEST_F(HalovaneWindowTest, TheFrameTimerTicksTheCoreAndAnIntervalOfZeroArmsNothing) {
    TakeEvents();
    window_.SetFrameTimer(true, 0);
    QTest::qWait(60);
    EXPECT_EQ(driver_.CallCount(halo::D2xxFunction::GetQueueStatus), 0u);
    EXPECT_EQ(TakeEvents(), Events{"timer off"});

    window_.SetFrameTimer(true, 5);
    QTest::qWait(60);
    // Each tick stops the timer, checks the link and starts the timer again.
    EXPECT_GE(driver_.CallCount(halo::D2xxFunction::GetQueueStatus), 1u);
    const Events events = TakeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "timer on 5");
    EXPECT_EQ(events[1], "timer off");

    window_.SetFrameTimer(false, 5);
    const std::size_t ticks = driver_.CallCount(halo::D2xxFunction::GetQueueStatus);
    QTest::qWait(30);
    EXPECT_EQ(driver_.CallCount(halo::D2xxFunction::GetQueueStatus), ticks);
}

TEST_F(HalovaneWindowTest, SlidersMovedByTheUserRunTheirHandlersButPositionsSetByTheCoreDoNot) {
    const std::vector<halo::qt::TrackBar*> bars = TrackBars();
    ASSERT_EQ(bars.size(), 5u);
    // Set by the program: the thumb moves, the core hears nothing.
    window_.ShowSliderPosition(Slider::Brightness, 77);
    EXPECT_EQ(bars[0]->value(), 77);
    EXPECT_EQ(app_.SliderPosition(Slider::Brightness), 1);

    // Moved by the user: the handler stores the adjustment and writes the label.
    QTest::keyClick(bars[0], Qt::Key_Right);
    EXPECT_EQ(app_.SliderPosition(Slider::Brightness), 78);
    EXPECT_EQ(app_.Adjustments().Brightness, 78);
    EXPECT_TRUE(HasLabel("-78"));

    QTest::keyClick(bars[1], Qt::Key_Home);  // saturation to 0
    EXPECT_EQ(app_.Adjustments().Saturation, 0);
    EXPECT_TRUE(HasLabel("+0"));

    // The red gain slider is vertical with its minimum at the top: Down raises it.
    window_.ShowSliderPosition(Slider::Red, 128);
    QTest::keyClick(bars[2], Qt::Key_Down);
    EXPECT_EQ(app_.Adjustments().RedGain, 129);
    EXPECT_TRUE(HasLabel("129"));
}

// A folder with the program's sounds (short silent waves) as the current directory, and ALSA's
// null device as the default one.
class HalovaneSoundsTest : public HalovaneWindowTest {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("halo_qt_sounds_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "resource");
        for (const char* name : {"start", "min_win", "norm_win", "close", "hi"}) {
            WriteSilentWave(folder_ / "resource" / (std::string(name) + ".wav"));
        }
        std::ofstream(folder_ / "asound.conf") << "pcm.!default { type null }\n";
        ::setenv("ALSA_CONFIG_PATH", (folder_ / "asound.conf").c_str(), 1);
        std::filesystem::current_path(folder_);
        HalovaneWindowTest::SetUp();
    }
    void TearDown() override {
        HalovaneWindowTest::TearDown();
        std::filesystem::current_path(previous_);
        ::unsetenv("ALSA_CONFIG_PATH");
        std::filesystem::remove_all(folder_);
    }

  private:
    static void WriteSilentWave(const std::filesystem::path& path) {
        // 16-bit mono at 8000 Hz, 80 samples of silence.
        const std::uint32_t dataBytes = 160;
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        auto u16 = [&out](std::uint16_t v) {
            out.put(static_cast<char>(v & 0xFF));
            out.put(static_cast<char>(v >> 8));
        };
        out << "RIFF";
        u32(36 + dataBytes);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        out << "data";
        u32(dataBytes);
        out << std::string(dataBytes, '\0');
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// Closes every modal box as soon as it shows, as a user pressing OK would.
class BoxCloser {
  public:
    BoxCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

TEST_F(HalovaneWindowTest, ASourceThatLostThePictureSendsNoFramesAndSaysSoOnce) {
    BoxCloser closer;
    // The screen's picture is gone for good, as when the user stops sharing the screen.
    screen_.lost = true;
    screen_.lostText = "Screen sharing was stopped.";
    TakeEvents();
    window_.SetFrameTimer(true, 5);
    // Wait for the box, then let many more ticks come: none may show it again.
    Events events;
    const auto hasBox = [&events] {
        return std::any_of(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("box caption=", 0) == 0;
        });
    };
    for (int waited = 0; waited < 5000 && !hasBox(); waited += 10) {
        QTest::qWait(10);
        const Events more = TakeEvents();
        events.insert(events.end(), more.begin(), more.end());
    }
    QTest::qWait(100);
    window_.SetFrameTimer(false, 5);
    const Events more = TakeEvents();
    events.insert(events.end(), more.begin(), more.end());
    // The core's tick never ran: no frame, not even the device check that comes with one.
    EXPECT_EQ(driver_.CallCount(halo::D2xxFunction::GetQueueStatus), 0u);
    EXPECT_EQ(driver_.CallCount(halo::D2xxFunction::Write), 0u);
    const auto boxes = std::count_if(events.begin(), events.end(), [](const std::string& event) {
        return event.rfind("box caption=", 0) == 0;
    });
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [](const std::string& event) {
                               return event.find("Screen sharing was stopped.") !=
                                      std::string::npos;
                           }),
              events.end());
}

QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The tray icon's menu with the autostart folder in a configuration folder of the test's own.
class HalovaneTrayMenuTest : public HalovaneWindowTest {
  protected:
    void SetUp() override {
        config_ = std::filesystem::temp_directory_path() /
                  ("halo_qt_config_" + std::to_string(::getpid()));
        std::filesystem::remove_all(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        HalovaneWindowTest::SetUp();
    }
    void TearDown() override {
        HalovaneWindowTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(config_);
    }
    std::filesystem::path Entry() const { return config_ / "autostart" / "halovane.desktop"; }
    QAction* StartAtLogin() { return MenuAction(window_.TrayMenu(), "Start at login"); }

    std::filesystem::path config_;
};

TEST_F(HalovaneTrayMenuTest, OffersShareTheScreenAgainOnlyWhileTheScreenIsLost) {
    ASSERT_NE(window_.TrayMenu(), nullptr);
    const auto shown = [this] {
        emit window_.TrayMenu()->aboutToShow();
        QStringList texts;
        for (const QAction* action : window_.TrayMenu()->actions()) {
            if (!action->isSeparator() && action->isVisible()) {
                texts << action->text();
            }
        }
        return texts;
    };
    EXPECT_EQ(shown(), (QStringList{"Show", "Start at login", "Quit"}));
    // While the desktop has stopped sharing the screen, the menu offers it again, once.
    screen_.lost = true;
    screen_.canShareAgain = true;
    EXPECT_EQ(shown(), (QStringList{"Show", "Start at login", "Share the screen again", "Quit"}));
    MenuAction(window_.TrayMenu(), "Share the screen again")->trigger();
    EXPECT_EQ(screen_.sharedAgain, 1);
    EXPECT_EQ(shown(), (QStringList{"Show", "Start at login", "Quit"}));
    ASSERT_NE(StartAtLogin(), nullptr);
    EXPECT_TRUE(StartAtLogin()->isCheckable());
    EXPECT_FALSE(StartAtLogin()->isChecked());
}

TEST_F(HalovaneTrayMenuTest, StartAtLoginWritesTheEntryForThisProgramAndRemovesIt) {
    ASSERT_NE(StartAtLogin(), nullptr);
    // The entry starts the program with the options it was started with.
    const std::vector<std::string> options = {"--port", "/dev/ttyUSB1", "--monitor", "HDMI-A-1"};
    window_.SetStartArguments(options);
    StartAtLogin()->trigger();
    EXPECT_TRUE(StartAtLogin()->isChecked());
    std::ifstream in(Entry(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, halo::linux_layer::AutostartEntryText(
                        QCoreApplication::applicationFilePath().toStdString(), options));
    EXPECT_NE(text.find(" --port /dev/ttyUSB1 --monitor HDMI-A-1\n"), std::string::npos) << text;

    StartAtLogin()->trigger();
    EXPECT_FALSE(StartAtLogin()->isChecked());
    EXPECT_FALSE(std::filesystem::exists(Entry()));

    // An entry made or removed outside the program shows when the menu opens.
    std::filesystem::create_directories(Entry().parent_path());
    std::ofstream(Entry()) << "[Desktop Entry]\n";
    emit window_.TrayMenu()->aboutToShow();
    EXPECT_TRUE(StartAtLogin()->isChecked());
}

TEST_F(HalovaneTrayMenuTest, AnEntryThatCannotBeWrittenGivesABoxAndStaysUnchecked) {
    // A file where the configuration folder should be.
    std::ofstream(config_) << "in the way";
    TakeEvents();
    BoxCloser closer;
    ASSERT_NE(StartAtLogin(), nullptr);
    StartAtLogin()->trigger();
    EXPECT_FALSE(StartAtLogin()->isChecked());
    EXPECT_EQ(TakeEvents(),
              (Events{"box caption=\"Error\" text=\"Cannot create the autostart folder " +
                          (config_ / "autostart").string() + ": Not a directory\"",
                      "box closed"}));
}

TEST_F(HalovaneSoundsTest, ShowInTheTrayMenuDoesWhatTheIconClickDoes) {
    TakeEvents();
    QAction* show = MenuAction(window_.TrayMenu(), "Show");
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_TRUE(Widget().isVisible());
    EXPECT_EQ(TakeEvents(), (Events{"window shown", "sound resource/norm_win.wav ok"}));
}

TEST_F(HalovaneSoundsTest, QuitInTheTrayMenuRunsTheShutdownOfTheCloseLabel) {
    TakeEvents();
    BoxCloser closer;
    QAction* quit = MenuAction(window_.TrayMenu(), "Quit");
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_TRUE(window_.CloseRequested());
    // Shutdown, as "x" runs it: the close sound, then the request to end.
    const Events events = TakeEvents();
    const auto sound = std::find(events.begin(), events.end(), "sound resource/close.wav ok");
    ASSERT_NE(sound, events.end()) << ::testing::PrintToString(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "close requested");
    EXPECT_LT(sound - events.begin(), static_cast<long>(events.size()) - 1);
}

TEST_F(HalovaneSoundsTest, TheMinimiseLabelSendsTheWindowAwayAndPlaysItsSound) {
    window_.ShowMainWindow();
    TakeEvents();
    QLabel* minimize = nullptr;
    for (QLabel* label : Widget().findChildren<QLabel*>()) {
        if (label->text() == "__") {
            minimize = label;
        }
    }
    ASSERT_NE(minimize, nullptr);
    EXPECT_EQ(minimize->geometry(), QRect(16, 8, 89, 41));
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(Widget().isMinimized());
    EXPECT_EQ(TakeEvents(), (Events{"window minimized to taskbar", "tray add failed",
                                    "sound resource/min_win.wav ok"}));
}

}  // namespace
}  // namespace halovane::qt
