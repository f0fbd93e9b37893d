#pragma once
// The contract every ScreenCapture keeps, as one table of scenes run against each source a test
// can reach: the picture screen of tools/fakes, X11 on Xvfb, wlroots screen copies on headless
// sway, and a PipeWire screen cast handed over by a mock desktop portal. Another source joins by
// giving a ContractScreen: its capture, opened on a screen of kContractWidth x kContractHeight
// pixels, and a way to show a picture on that screen.
//
// Every zone of every tick is checked:
//   - its zone picture is exactly a painted picture's rectangle, black outside the screen;
//   - the zones of one tick all come from one painted picture, never some from before a change
//     and some from after it;
//   - a zone that says it did not change shows what it showed at its previous capture;
//   - a painted picture is read at the next tick by a source that reads at the tick, and within a
//     few seconds by one that reads what a compositor copied (never a picture older than the one
//     a tick has shown already).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"

namespace halo::testing {

inline constexpr int kContractWidth = 320;
inline constexpr int kContractHeight = 200;

// A picture of the whole screen: 0xRRGGBB per pixel, rows top first.
using ContractPicture = std::vector<std::uint32_t>;

struct ContractZone {
    int x, y, width, height;
};

// Apart from each other, one in a corner, one across the right edge and one past it.
inline const std::vector<ContractZone> kContractZones = {{0, 0, 24, 16},    {100, 10, 40, 30},
                                                         {10, 100, 40, 30}, {200, 150, 40, 30},
                                                         {300, 60, 40, 30}, {330, 10, 8, 8}};

// What a scene does to the picture, starting from a still one.
enum class ContractChange {
    Still,        // nothing
    Rectangle,    // a rectangle painted between two ticks
    DuringATick,  // a new picture, with the rectangle, shown after the first zone's capture
    Moving,       // a new picture before every tick
    // The rectangle painted before a tick and a new picture shown after its first zone's
    // capture: a source that tracks what changed copies the zones the rectangle touched in that
    // tick, from the picture it began with, never from the newer one.
    BeforeAndDuringATick,
};

struct ContractScene {
    const char* name;
    ContractChange change;
    int x, y, width, height;  // the rectangle
};

// Zone 1 covers x 100 to 139, y 10 to 39.
inline const ContractScene kContractScenes[] = {
    {"still", ContractChange::Still, 0, 0, 0, 0},
    {"one_zone_changed", ContractChange::Rectangle, 110, 15, 5, 5},
    {"edge_pixel_of_a_zone", ContractChange::Rectangle, 139, 39, 1, 1},
    {"pixel_just_outside_a_zone", ContractChange::Rectangle, 140, 39, 1, 1},
    {"during_a_tick", ContractChange::DuringATick, 205, 155, 10, 10},
    // Across zones 1 and 3 (x 200 to 239, y 150 to 179).
    {"before_and_during_a_tick", ContractChange::BeforeAndDuringATick, 120, 20, 100, 150},
    {"everything_moving", ContractChange::Moving, 0, 0, 0, 0},
};

// Names a scene in test listings.
inline void PrintTo(const ContractScene& scene, std::ostream* out) {
    *out << scene.name;
}

class ContractScreen {
  public:
    virtual ~ContractScreen() = default;
    // The source under test, open, on a kContractWidth x kContractHeight screen.
    virtual halovane::ScreenCapture& Capture() = 0;
    // Shows the picture on the screen; returns once the screen shows it.
    virtual void Show(const ContractPicture& picture) = 0;
    // True when a tick begun after Show reads the picture shown; false when it may take a few
    // ticks (a compositor's copies).
    virtual bool ReadsAtTheTick() const = 0;
    // The wait between two ticks while a picture is awaited.
    virtual void BetweenTicks() {}
};

// A picture in which neighbouring pixels differ in every channel, so that a pixel read from a
// wrong place shows.
inline ContractPicture ContractPattern(unsigned seed) {
    ContractPicture picture(kContractWidth * kContractHeight);
    for (int y = 0; y < kContractHeight; ++y) {
        for (int x = 0; x < kContractWidth; ++x) {
            const std::uint32_t red = (x * 3 + seed) & 0xFF;
            const std::uint32_t green = (y * 5 + seed * 7) & 0xFF;
            const std::uint32_t blue = ((x ^ y) + seed * 13) & 0xFF;
            picture[y * kContractWidth + x] = red << 16 | green << 8 | blue;
        }
    }
    return picture;
}

inline ContractPicture WithRectangle(ContractPicture picture, const ContractScene& scene,
                                     std::uint32_t colour) {
    for (int y = scene.y; y < scene.y + scene.height; ++y) {
        for (int x = scene.x; x < scene.x + scene.width; ++x) {
            picture[y * kContractWidth + x] = colour;
        }
    }
    return picture;
}

// Whether the zone picture is the picture's rectangle at the zone, black outside the screen.
inline bool ZoneShows(const halo::PixelBlock& block, const ContractPicture& picture,
                      const ContractZone& zone) {
    if (block.rows == nullptr || block.width != zone.width || block.height != zone.height) {
        return false;
    }
    const std::size_t bytes = halo::BytesPerPixel(block.format);
    for (int row = 0; row < zone.height; ++row) {
        const std::uint8_t* pixel = block.rows + row * block.stride;
        for (int column = 0; column < zone.width; ++column, pixel += bytes) {
            const int x = zone.x + column;
            const int y = zone.y + row;
            const std::uint32_t rgb =
                x < kContractWidth && y < kContractHeight ? picture[y * kContractWidth + x] : 0;
            if (pixel[0] != (rgb & 0xFF) || pixel[1] != ((rgb >> 8) & 0xFF) ||
                pixel[2] != (rgb >> 16)) {
                return false;
            }
        }
    }
    return true;
}

// Runs one scene against a screen, checking every tick as the header says.
class ContractRun {
  public:
    explicit ContractRun(ContractScreen& screen) : screen_(screen) {
        for (std::size_t zone = 0; zone < kContractZones.size(); ++zone) {
            const ContractZone& z = kContractZones[zone];
            screen_.Capture().PrepareZone(
                static_cast<int>(zone),
                {static_cast<std::uint16_t>(z.x), static_cast<std::uint16_t>(z.y),
                 static_cast<std::uint16_t>(z.width), static_cast<std::uint16_t>(z.height)});
        }
        previous_.resize(kContractZones.size());
    }

    void Run(const ContractScene& scene) {
        Show(ContractPattern(1));
        AwaitLatest("the first picture");
        const ContractPicture changed = WithRectangle(shown_.back(), scene, 0x123456);
        switch (scene.change) {
            case ContractChange::Still:
                break;
            case ContractChange::Rectangle:
                Show(changed);
                break;
            case ContractChange::DuringATick:
                // The whole screen anew, so that a tick read partly before and partly after it
                // shows: the zones captured after the first may read either picture, all the
                // same one.
                Tick("the tick of the change",
                     [&] { Show(WithRectangle(ContractPattern(2), scene, 0x123456)); });
                break;
            case ContractChange::BeforeAndDuringATick: {
                Show(changed);
                const int before = LatestIndex();
                const int read = Tick("the tick between two changes", [&] {
                    Show(WithRectangle(ContractPattern(2), scene, 0x123456));
                });
                if (screen_.ReadsAtTheTick()) {
                    EXPECT_EQ(read, before) << "the tick between two changes";
                }
                break;
            }
            case ContractChange::Moving:
                for (unsigned seed = 2; seed < 8; ++seed) {
                    Show(ContractPattern(seed));
                    if (screen_.ReadsAtTheTick()) {
                        ExpectLatest(Tick("moving"), "moving");
                    } else {
                        Tick("moving");
                        screen_.BetweenTicks();
                    }
                }
                break;
        }
        AwaitLatest("after the change");
        for (int still = 0; still < 3; ++still) {
            ExpectLatest(Tick("still after the change"), "still after the change");
        }
    }

  private:
    // One tick: begun, every zone captured in order, `during` run after the first zone's.
    // Gives the index of the newest shown picture every zone of the tick matches, -1 if none.
    template <typename During>
    int Tick(const std::string& when, During&& during) {
        halovane::ScreenCapture& capture = screen_.Capture();
        capture.BeginTick();
        std::vector<bool> common(shown_.size(), true);
        for (std::size_t zone = 0; zone < kContractZones.size(); ++zone) {
            const ContractZone& z = kContractZones[zone];
            const halovane::ZoneCapture captured = capture.CaptureZone(static_cast<int>(zone));
            if (zone == 0) {
                during();  // a picture shown now may or may not be in this tick
                common.resize(shown_.size(), true);
            }
            CheckUnchanged(captured, zone, when);
            for (std::size_t picture = 0; picture < shown_.size(); ++picture) {
                common[picture] = common[picture] && ZoneShows(captured.pixels, shown_[picture], z);
            }
        }
        int newest = -1;
        for (std::size_t picture = 0; picture < common.size(); ++picture) {
            if (common[picture]) {
                newest = static_cast<int>(picture);
            }
        }
        // Pictures that differ only away from the zones match together: the newest counts.
        // Before the first picture is read, a compositor may still show what was there before.
        if (lastRead_ >= 0 || screen_.ReadsAtTheTick()) {
            EXPECT_GE(newest, 0) << "the zones of one tick come from no single painted picture, "
                                 << when;
        }
        EXPECT_GE(newest, lastRead_) << "a tick read an older picture than one before it, " << when;
        lastRead_ = std::max(lastRead_, newest);
        return newest;
    }
    int Tick(const std::string& when) {
        return Tick(when, [] {});
    }

    // A zone that says it did not change must show what it showed at its previous capture.
    void CheckUnchanged(const halovane::ZoneCapture& captured, std::size_t zone,
                        const std::string& when) {
        const halo::PixelBlock& block = captured.pixels;
        std::vector<std::uint8_t> bytes;
        for (int row = 0; row < block.height && block.rows != nullptr; ++row) {
            const std::uint8_t* start = block.rows + row * block.stride;
            const std::size_t length = halo::BytesPerPixel(block.format) * block.width;
            for (std::size_t i = 0; i < length; ++i) {
                // The unused byte of a 4-byte pixel may hold anything.
                if (block.format != halo::PixelFormat::Bgrx32 || i % 4 != 3) {
                    bytes.push_back(start[i]);
                }
            }
        }
        if (!captured.changed) {
            EXPECT_EQ(bytes, previous_[zone])
                << "zone " << zone << " said it did not change, " << when;
        }
        previous_[zone] = std::move(bytes);
    }

    void Show(const ContractPicture& picture) {
        screen_.Show(picture);
        shown_.push_back(picture);
    }

    void ExpectLatest(int read, const std::string& when) { EXPECT_EQ(read, LatestIndex()) << when; }
    int LatestIndex() const { return static_cast<int>(shown_.size()) - 1; }

    // Ticks until the latest picture is read: at once for a source that reads at the tick.
    void AwaitLatest(const std::string& when) {
        if (screen_.ReadsAtTheTick()) {
            ExpectLatest(Tick(when), when);
            return;
        }
        for (int tick = 0; tick < 250; ++tick) {
            if (Tick(when) == LatestIndex()) {
                return;
            }
            screen_.BetweenTicks();
        }
        ADD_FAILURE() << "the picture shown was not read, " << when;
    }

    ContractScreen& screen_;
    std::vector<ContractPicture> shown_;
    std::vector<std::vector<std::uint8_t>> previous_;
    int lastRead_ = -1;
};

}  // namespace halo::testing
