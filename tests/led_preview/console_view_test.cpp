#include "tools/led_preview/console_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace halo::preview {
namespace {

using std::chrono::milliseconds;

const std::string kSample = std::string(HALO_SOURCE_DIR) + "/assets/config.txt";

// Collects what the view writes.
class Output {
  public:
    Output() : file_(std::tmpfile()) {}
    ~Output() { std::fclose(file_); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    std::FILE* File() { return file_; }
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    std::FILE* file_;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

PreviewState StateWithRed(std::uint64_t frames, std::uint8_t red) {
    PreviewState state;
    std::array<std::uint8_t, 42> colours{};
    colours[0] = red;    // zone 1, Right
    colours[41] = 0xFF;  // zone 14's blue
    state.TakeFrame(colours);
    state.frames = frames;
    return state;
}

// On a terminal the block of 15 lines is drawn once, then drawn over in place: the cursor goes
// back up 15 lines and each line is cleared before it is written. Frames closer together than
// the redraw interval are not drawn.
TEST(ConsoleView, TerminalRedrawsTheBlockInPlace) {
    const ZoneMap zones = LoadZoneMap(kSample.c_str(), 1920, 1080);
    Output out;
    ConsoleView view(zones, out.File(), true);
    const Clock::time_point start{};
    view.Frame(StateWithRed(1, 0x11), start);
    const std::string first = out.Text();
    EXPECT_EQ(Count(first, "\n"), 15u);
    EXPECT_EQ(Count(first, "\x1b[15A"), 0u);
    EXPECT_NE(first.find("zone  1  Right   ( 1727,  810)  #110000   17   0   0"), std::string::npos)
        << first;
    EXPECT_NE(first.find("zone 14  Left3   (    0,  810)  #0000FF    0   0 255"), std::string::npos)
        << first;
    EXPECT_NE(first.find("frames 1"), std::string::npos);

    view.Frame(StateWithRed(2, 0x22), start + milliseconds(10));  // too soon: not drawn
    view.Frame(StateWithRed(3, 0x33), start + ConsoleView::kTerminalInterval);
    const std::string all = out.Text();
    EXPECT_EQ(Count(all, "\n"), 30u);
    EXPECT_EQ(Count(all, "\x1b[15A"), 1u);
    EXPECT_EQ(Count(all, "\x1b[2K"), 30u);
    EXPECT_EQ(all.find("#220000"), std::string::npos);
    EXPECT_NE(all.find("#330000"), std::string::npos);
}

// Elsewhere: one line a second at most, no terminal sequences, and the whole block at the end.
TEST(ConsoleView, PlainOutputWritesALineASecondAtMost) {
    const ZoneMap zones = LoadZoneMap(kSample.c_str(), 1920, 1080);
    Output out;
    ConsoleView view(zones, out.File(), false);
    const Clock::time_point start{};
    const int atMs[] = {0, 20, 500, 999, 1000, 1020, 1990, 2500, 3100};
    for (std::size_t i = 0; i < std::size(atMs); ++i) {
        view.Frame(StateWithRed(i + 1, static_cast<std::uint8_t>(i + 1)),
                   start + milliseconds(atMs[i]));
    }
    std::string text = out.Text();
    EXPECT_EQ(Count(text, "\n"), 3u) << text;  // at 0, 1000 and 2500 ms (1990 is too soon)
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("frames 1  0.0/s 010000 000000"), std::string::npos) << text;
    EXPECT_NE(text.find("frames 8 "), std::string::npos) << text;

    view.Final(StateWithRed(9, 0x09));
    text = out.Text();
    EXPECT_EQ(Count(text, "\n"), 3u + 15u);
    EXPECT_NE(text.find("zone  1  Right   ( 1727,  810)  #090000"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(ConsoleView, ZonesAFrameDoesNotCarryAreMarked) {
    ZoneMap zones = LoadZoneMap(kSample.c_str(), 1920, 1080);
    zones.frameLength = 4;  // "Channels" 3: the first zone only
    Output out;
    ConsoleView view(zones, out.File(), false);
    view.Final(StateWithRed(1, 0x80));
    const std::string text = out.Text();
    EXPECT_NE(text.find("zone  1  Right   ( 1727,  810)  #800000"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "not sent"), 13u);
}

TEST(RateMeter, CountsFramesOverWindowsOfASecond) {
    RateMeter meter;
    const Clock::time_point start{};
    EXPECT_EQ(meter.Update(start, 0), 0.0);
    EXPECT_EQ(meter.Update(start + milliseconds(500), 25), 0.0);  // not a second yet
    EXPECT_DOUBLE_EQ(meter.Update(start + milliseconds(1000), 50), 50.0);
    EXPECT_DOUBLE_EQ(meter.Update(start + milliseconds(1500), 60), 50.0);
    EXPECT_DOUBLE_EQ(meter.Update(start + milliseconds(3000), 80), 15.0);  // 30 in 2 s
}

}  // namespace
}  // namespace halo::preview
