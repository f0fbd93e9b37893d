// The sliders act as Windows trackbars: the keys' directions and steps, the ends of the range,
// and a position set by the program that raises no change event.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <string>

#include "platform/linux/ui/qt_controls.h"

namespace halo::qt {
namespace {

TrackBarArgs Args(bool vertical, int line, int page, int position) {
    return {.vertical = vertical,
            .minimum = 0,
            .maximum = 255,
            .tickFrequency = 10,
            .lineSize = line,
            .pageSize = page,
            .position = position};
}

struct KeyCase {
    Qt::Key key;
    int from;
    int expected;
};

TEST(TrackBar, KeysMoveAsOnWindowsWhateverTheOrientation) {
    // Left and Up towards the minimum, Right and Down towards the maximum (a vertical
    // trackbar has its minimum at the top), pages by the page step, Home and End to the ends.
    const KeyCase cases[] = {
        {Qt::Key_Left, 100, 99},      {Qt::Key_Up, 100, 99},     {Qt::Key_Right, 100, 101},
        {Qt::Key_Down, 100, 101},     {Qt::Key_PageUp, 100, 98}, {Qt::Key_PageDown, 100, 102},
        {Qt::Key_Home, 100, 0},       {Qt::Key_End, 100, 255},   {Qt::Key_Left, 0, 0},
        {Qt::Key_PageDown, 254, 255},
    };
    for (const bool vertical : {false, true}) {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " key " +
                         std::to_string(c.key) + " from " + std::to_string(c.from));
            TrackBar bar(Args(vertical, 1, 2, c.from));
            QSignalSpy changes(&bar, &QSlider::valueChanged);
            QTest::keyClick(&bar, c.key);
            EXPECT_EQ(bar.value(), c.expected);
            // A change event only when the position actually changed.
            EXPECT_EQ(changes.count(), c.expected == c.from ? 0 : 1);
        }
    }
}

TEST(TrackBar, LineAndPageStepsAreTheTrackbarsOwn) {
    TrackBar red(Args(false, 10, 10, 0));  // Tintcheck's red slider
    QTest::keyClick(&red, Qt::Key_Right);
    EXPECT_EQ(red.value(), 10);
    QTest::keyClick(&red, Qt::Key_PageDown);
    EXPECT_EQ(red.value(), 20);
}

TEST(TrackBar, LayoutAndTicksFollowTheWindowsControl) {
    TrackBar bar({.left = 16,
                  .top = 208,
                  .width = 49,
                  .height = 209,
                  .vertical = true,
                  .minimum = 0,
                  .maximum = 255,
                  .tickFrequency = 10,
                  .lineSize = 1,
                  .pageSize = 2,
                  .position = 128});
    EXPECT_EQ(bar.geometry(), QRect(16, 208, 49, 209));
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_TRUE(bar.invertedAppearance());  // minimum at the top
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksBothSides);
    EXPECT_EQ(bar.tickInterval(), 10);
    EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(bar.value(), 128);
}

TEST(TrackBar, APositionSetByTheProgramRaisesNoChangeEvent) {
    TrackBar bar(Args(false, 1, 2, 1));
    QSignalSpy changes(&bar, &QSlider::valueChanged);
    bar.SetPositionQuietly(200);
    bar.SetPositionQuietly(300);  // clamped, as a trackbar does
    EXPECT_EQ(bar.value(), 255);
    EXPECT_EQ(changes.count(), 0);
}

}  // namespace
}  // namespace halo::qt
