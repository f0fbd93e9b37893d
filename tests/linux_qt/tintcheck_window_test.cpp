// Tintcheck's Qt window driven in process: the red slider sends at once, the others with the
// next tick; the swatch and the numbers follow the frame.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "platform/linux/tintcheck/tintcheck_window.h"
#include "platform/linux/ui/qt_controls.h"
#include "tests/linux_qt/trace_reader.h"
#include "tintcheck/tintcheck_app.h"
#include "tools/fakes/fake_d2xx.h"

namespace tintcheck::qt {
namespace {

using Events = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

class TintcheckWindowTest : public halo::qt::testing::TracedTest {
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
    std::vector<halo::qt::TrackBar*> TrackBars() {
        // Created in order; TrackBar has no meta-object of its own, so look for sliders.
        std::vector<halo::qt::TrackBar*> bars;
        for (QSlider* slider :
             window_.Widget()->findChildren<QSlider*>(Qt::FindDirectChildrenOnly)) {
            bars.push_back(static_cast<halo::qt::TrackBar*>(slider));
        }
        return bars;
    }
    std::vector<QString> Numbers() {
        std::vector<QString> texts;
        for (const QLabel* label : window_.Widget()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts.push_back(label->text());
            }
        }
        return texts;
    }

    halo::FakeD2xx driver_;
    TintcheckWindow window_;
    halo::DeviceLink link_{driver_.Api(), window_};
    TintcheckApp app_{window_, link_};
};

TEST_F(TintcheckWindowTest, TheRedSliderSendsAtOnceTheOthersWaitForTheTick) {
    const std::vector<halo::qt::TrackBar*> bars = TrackBars();
    ASSERT_EQ(bars.size(), 3u);
    QTest::keyClick(bars[1], Qt::Key_PageDown);  // green 2: no frame yet
    EXPECT_TRUE(driver_.Frames().empty());
    QTest::keyClick(bars[0], Qt::Key_Right);  // red moves by 10 and sends
    ASSERT_EQ(driver_.Frames().size(), 1u);
    EXPECT_EQ(driver_.Frames().back(), (Bytes{0xFF, 10, 2, 0, 10, 2, 0, 10, 2, 0}));
    EXPECT_EQ(Numbers(), (std::vector<QString>{"10", "2", "0"}));
    EXPECT_EQ(TakeEvents(), Events{"swatch 00020A"});
    // The same colour again paints nothing new.
    app_.SendCycle();
    EXPECT_EQ(driver_.Frames().size(), 2u);
    EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(TintcheckWindowTest, TheSendTimerRunsTheCycle) {
    app_.Start();  // starts the 1 ms timer
    QTest::qWait(50);
    EXPECT_GE(driver_.Frames().size(), 2u);
    EXPECT_TRUE(app_.TimerEnabled());
}

}  // namespace
}  // namespace tintcheck::qt
