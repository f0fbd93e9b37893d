// Fuzzes Halovane's start-up with an arbitrary config.txt. Each input is written as config.txt
// into a private folder (the process's working folder from the first input on) and HalovaneApp's
// Start runs against the fake platform and the fake driver, so the file is loaded and
// every one of the 64 keys is looked up and applied until one fails. A ConfigError is what a
// hostile file may rightly cause; any other exception, a sanitizer report or a broken check
// below is a crash.
//
// Checks, against a second reading of the file through LoadConfigFile and LookupKey:
// - start-up stops at the first key (in reading order) whose value is not a number, with that
//   key's message, and everything before it is applied;
// - after a complete start-up the frame length, threshold, timer interval, sliders and zones
//   match the keys, one tick writes exactly one frame of the frame length that starts with the
//   sync byte, and shutdown closes the device once with nothing sent after it.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/config_error.h"
#include "halovane/config_file.h"
#include "halovane/halovane_app.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halovane/zone_layout.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace {

// A screen of one pixel keeps the largest zone (65535 percent) at 655 x 655 pixels, so a
// fuzzed layout cannot ask the fake screen for gigabytes of pictures.
constexpr halovane::ScreenSize kScreen{1, 1};

char folder[] = "/tmp/halo-fuzz-settings-XXXXXX";

void RemoveFolder() {
    std::remove("config.txt");
    rmdir(folder);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "settings_file fuzzer: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) {
        Fail(what);
    }
}

// The 64 keys in the order start-up reads them.
std::vector<std::string> KeysInReadingOrder() {
    std::vector<std::string> keys = {"Channels",   "Threshold", "TimerFrame", "Brightness",
                                     "Saturation", "Hue_Red",   "Hue_Green",  "Hue_Blue"};
    for (const std::uint8_t slot : halo::ZoneKeyOrder) {
        for (const std::string_view suffix : halo::ZoneKeySuffixes) {
            keys.push_back(std::string(halo::ZoneTable[slot - 1].Stem) + std::string(suffix));
        }
    }
    return keys;
}

void WriteConfig(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen("config.txt", "wb");
    Check(file != nullptr, "cannot create config.txt");
    if (size != 0) {
        Check(std::fwrite(data, 1, size, file) == size, "cannot write config.txt");
    }
    Check(std::fclose(file) == 0, "cannot close config.txt");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        Fail("cannot make the working folder");
    }
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> keys = KeysInReadingOrder();
    WriteConfig(data, size);

    // The file as a second reader sees it: every key's value, up to the first that fails.
    auto table = std::make_unique<halo::LineTable>();
    halo::LoadConfigFile("config.txt", *table);
    Check(table->count >= 0 && table->count <= halo::LineTable::kCapacity, "line count");
    std::vector<std::uint16_t> values;
    std::optional<std::string> firstError;
    for (const std::string& key : keys) {
        try {
            values.push_back(halo::LookupKey(*table, key));
        } catch (const halo::ConfigError& error) {
            firstError = error.what();
            break;
        }
    }

    halo::FakeD2xx driver;
    auto platform = std::make_unique<halovane::FakeHalovanePlatform>();
    auto screen = std::make_unique<halovane::FakeScreenCapture>(platform->log);
    screen->size = kScreen;
    screen->logCaptures = false;
    auto link = std::make_unique<halo::DeviceLink>(driver.Api(), *platform);
    auto app = std::make_unique<halovane::HalovaneApp>(*platform, *screen, *link);

    // Through the entry point the platform layer calls: a bad key stops the start-up with its
    // box (other boxes, of settings that are only turned off, may come before it).
    app->OnStart();
    const bool stopped = !app->CaptureReady();
    const bool toldFirstError =
        firstError && std::any_of(platform->boxes.begin(), platform->boxes.end(),
                                  [&](const halovane::FakeBox& box) {
                                      return box.text == halo::AppendFullStop(*firstError);
                                  });
    Check(stopped == firstError.has_value() && (!stopped || toldFirstError),
          "start-up stopped elsewhere than the first bad key");
    const std::optional<std::string> startUpError = stopped ? firstError : std::nullopt;
    const auto value = [&](std::size_t index) -> std::optional<std::uint16_t> {
        if (index < values.size()) {
            return values[index];
        }
        return std::nullopt;
    };
    if (auto channels = value(0)) {
        Check(app->FrameLength() == static_cast<std::uint8_t>(*channels + 1), "frame length");
    }
    if (auto threshold = value(1)) {
        Check(app->Adjustments().Threshold == static_cast<std::uint8_t>(*threshold), "threshold");
    }
    if (auto interval = value(2)) {
        Check(app->TimerInterval() == *interval, "timer interval");
    }
    for (int bar = 0; bar < 5; ++bar) {
        const int position = app->SliderPosition(static_cast<halovane::Slider>(bar));
        Check(position >= 0 && position <= 255, "slider position out of range");
        if (auto setting = value(3 + static_cast<std::size_t>(bar))) {
            Check(position == std::min<int>(*setting, 255), "slider position");
        }
    }

    if (!startUpError) {
        Check(platform->hiddenAtStart && app->TimerEnabled() && app->CaptureReady(),
              "start-up did not complete");
        std::array<halo::ZoneRect, halo::ZoneCount> zones{};
        std::size_t next = 8;
        halo::LayoutZones(
            kScreen.width, kScreen.height, [&](std::string_view) { return values.at(next++); },
            zones);
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            const halo::ZoneRect& got = app->Zones()[zone];
            Check(got.X == zones[zone].X && got.Y == zones[zone].Y && got.W == zones[zone].W &&
                      got.H == zones[zone].H,
                  "zone rectangle");
            Check(screen->hasBitmap[zone] == (got.W != 0 && got.H != 0), "capture bitmap");
        }

        driver.ClearCalls();
        app->OnTick();
        Check(driver.Frames().size() == 1, "a tick wrote other than one frame");
        const std::vector<std::uint8_t>& frame = driver.Frames()[0];
        Check(frame.size() == app->FrameLength(), "frame size");
        Check(frame.empty() || frame[0] == 0xFF, "frame without its sync byte");
        for (std::size_t i = 43; i < frame.size(); ++i) {
            Check(frame[i] == 0, "bytes after the last zone slot are not 0");
        }
    } else {
        Check(!platform->hiddenAtStart && !app->TimerEnabled() && !platform->timerArmed,
              "a stopped start-up went on");
        Check(std::none_of(screen->hasBitmap.begin(), screen->hasBitmap.end(),
                           [](bool made) { return made; }),
              "bitmaps after a stopped start-up");
    }

    app->OnCloseClicked();
    app->OnTick();  // a late timer message after shutdown
    Check(driver.CallCount(halo::D2xxFunction::Close) == 1, "the device was not closed once");
    Check(driver.Calls().back().function == halo::D2xxFunction::Close,
          "a driver call after the close");
    return 0;
}
