// The LED map: which zone colour each LED of the strip gets, for the frames Halovane sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/led_map.h"

namespace halo {
namespace {

// A full FTDI frame whose zone n (1-based) is (n, 10 n, 100 + n), followed by bytes that a
// shorter frame must never read.
std::vector<std::uint8_t> Frame() {
    std::vector<std::uint8_t> frame(256, 0xEE);
    frame[0] = 0xFF;
    for (std::uint32_t zone = 1; zone <= 14; ++zone) {
        frame[3 * zone - 2] = static_cast<std::uint8_t>(zone);
        frame[3 * zone - 1] = static_cast<std::uint8_t>(10 * zone);
        frame[3 * zone] = static_cast<std::uint8_t>(100 + zone);
    }
    return frame;
}

// The zone number (1-based) each LED shows, read back from its red byte; 0 for black.
std::vector<int> ZonesOfLeds(const std::vector<std::uint8_t>& frame, std::uint32_t length,
                             const LedMap& map) {
    std::vector<std::uint8_t> rgb(3 * kMaxLeds);
    const std::size_t leds = ExpandZones(frame.data(), length, map, rgb.data());
    std::vector<int> zones;
    for (std::size_t led = 0; led < leds; ++led) {
        zones.push_back(rgb[3 * led]);
    }
    return zones;
}

TEST(LedMap, CountsPerZoneSpreadsAndTheDefaultOfOneLedPerZone) {
    LedMap perZone;
    perZone.givenPerZone = true;
    perZone.perZone = {2, 0, 3, 1};
    const struct {
        const char* what;
        LedMap map;
        std::uint32_t frameLength;
        std::vector<int> zones;
    } cases[] = {
        {"one LED per zone without a setting", LedMap{}, 13, {1, 2, 3, 4}},
        {"counts per zone in frame order", perZone, 43, {1, 1, 3, 3, 3, 4}},
        {"a total spread evenly, the first zones one more",
         SpreadLeds(10),
         13,
         {1, 1, 1, 2, 2, 2, 3, 3, 4, 4}},
        {"zones past Channels drive nothing", SpreadLeds(6), 7, {1, 1, 1, 2, 2, 2}},
        {"no zone carried", SpreadLeds(6), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZonesOfLeds(Frame(), c.frameLength, c.map), c.zones);
    }
}

TEST(LedMap, SpreadOf300OverAllFourteenZones) {
    // 300 = 14 * 21 + 6: the first six zones drive 22 LEDs, the others 21.
    const LedMap map = SpreadLeds(300);
    for (std::size_t zone = 0; zone < 14; ++zone) {
        EXPECT_EQ(LedsOfZone(map, zone, 43), zone < 6 ? 22u : 21u) << zone;
    }
    EXPECT_EQ(ZonesOfLeds(Frame(), 43, map).size(), 300u);
}

TEST(LedMap, AZoneCarriedInPartTakesItsMissingBytesAsZero) {
    // "Channels" 4: the frame carries the first zone and the red byte of the second.
    std::vector<std::uint8_t> rgb(3 * kMaxLeds);
    const std::vector<std::uint8_t> frame = Frame();
    ASSERT_EQ(ExpandZones(frame.data(), 5, LedMap{}, rgb.data()), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 6),
              (std::vector<std::uint8_t>{1, 10, 101, 2, 0, 0}));
}

TEST(LedMap, NeverWritesMoreThanTheMostLeds) {
    LedMap map;
    map.givenPerZone = true;
    map.perZone.fill(1000);
    std::vector<std::uint8_t> rgb(3 * kMaxLeds + 3, 0x5A);
    EXPECT_EQ(ExpandZones(Frame().data(), 43, map, rgb.data()), kMaxLeds);
    EXPECT_EQ(rgb.back(), 0x5A);
    EXPECT_EQ(TotalLeds(map), kMaxLeds);
}

}  // namespace
}  // namespace halo
