#include "halovane/halovane_app.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "halovane/config_error.h"
#include "halovane/config_file.h"
#include "halovane/settings_parser.h"
#include "link/frame_format.h"

namespace halovane {

namespace {

constexpr int kSliderMin = 0;
constexpr int kSliderMax = 255;
constexpr int kZoneCount = static_cast<int>(halo::ZoneCount);

// What each slider drives, in the order of Slider: the adjustment it sets, the label that
// shows its value and the sign written before the value.
struct SliderBinding {
    std::uint8_t halo::Adjustments::*adjustment;
    ValueLabel label;
    const char* sign;
};
constexpr SliderBinding kSliderBindings[] = {
    {&halo::Adjustments::Brightness, ValueLabel::Brightness, "-"},
    {&halo::Adjustments::Saturation, ValueLabel::Saturation, "+"},
    {&halo::Adjustments::RedGain, ValueLabel::RedGain, ""},
    {&halo::Adjustments::GreenGain, ValueLabel::GreenGain, ""},
    {&halo::Adjustments::BlueGain, ValueLabel::BlueGain, ""},
};

bool SameAdjustments(const halo::Adjustments& a, const halo::Adjustments& b) {
    return a.Saturation == b.Saturation && a.Brightness == b.Brightness && a.RedGain == b.RedGain &&
           a.GreenGain == b.GreenGain && a.BlueGain == b.BlueGain && a.Threshold == b.Threshold;
}

}  // namespace

HalovaneApp::HalovaneApp(HalovanePlatform& platform, ScreenCapture& screen, halo::DeviceLink& link,
                         ScreenRecovery* recovery, halo::MonotonicClock& clock)
    : platform_(platform), screen_(screen), link_(link), recovery_(recovery), clock_(clock) {}

template <typename Handler>
void HalovaneApp::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        platform_.ShowError(kApplicationTitle, halo::AppendFullStop(error.what()));
    }
}

void HalovaneApp::OnStart() {
    Guarded([this] { Start(); });
}
void HalovaneApp::OnTick() {
    Guarded([this] { Tick(); });
}
void HalovaneApp::OnCloseClicked() {
    Guarded([this] { CloseClicked(); });
}
void HalovaneApp::OnMinimiseClicked() {
    Guarded([this] { MinimiseClicked(); });
}
void HalovaneApp::OnTrayIconClicked() {
    Guarded([this] { TrayIconClicked(); });
}
void HalovaneApp::OnPowerBroadcast(std::uint32_t code) {
    Guarded([this, code] { PowerBroadcast(code); });
}

void HalovaneApp::OnShareScreenAgainClicked() {
    Guarded([this] { ShareScreenAgain(); });
}
void HalovaneApp::OnSliderMoved(Slider slider, int position) {
    Guarded([this, slider, position] {
        // A move by the user always raises the change event.
        positions_[Index(slider)] = std::clamp(position, kSliderMin, kSliderMax);
        SliderMoved(slider);
    });
}

void HalovaneApp::SetTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    platform_.SetFrameTimer(enabled, timerInterval_);
}

void HalovaneApp::Start() {
    // The timer stays off for the whole start-up, also while an error box is up.
    SetTimerEnabled(false);
    // Every zone's colour is worked out afresh after a start-up.
    lastColours_.fill(ZoneColour{});

    link_.SetHalovanePortParams();
    linkStatus_ = link_.OpenAtStartup(kControllerDescription);

    halo::LoadConfigFile("config.txt", lines_);

    if (!screen_.IsOpen()) {
        screen_.Open();
    }

    // Kept to a byte: "Channels" = 255 sends nothing (link/frame_format.h).
    frameLength_ = halo::FrameLengthFor(SettingValue("Channels"));
    adjustments_.Threshold = static_cast<std::uint8_t>(SettingValue("Threshold"));
    timerInterval_ = SettingValue("TimerFrame");

    SetSliderPosition(Slider::Brightness, SettingValue("Brightness"));
    SetSliderPosition(Slider::Saturation, SettingValue("Saturation"));
    SetSliderPosition(Slider::Red, SettingValue("Hue_Red"));
    SetSliderPosition(Slider::Green, SettingValue("Hue_Green"));
    SetSliderPosition(Slider::Blue, SettingValue("Hue_Blue"));

    for (const Slider slider :
         {Slider::Brightness, Slider::Saturation, Slider::Red, Slider::Green, Slider::Blue}) {
        SliderMoved(slider);
    }

    SetUpLight();
    LayOutZones();
    captureReady_ = true;

    platform_.KeepMainWindowHiddenAtStart();
    Play(kStartSound);
    SetTimerEnabled(true);
}

void HalovaneApp::SetUpLight() {
    light_ = halo::ReadLightSettings(lines_);
    for (const std::string& error : light_.errors) {
        platform_.ShowError(kApplicationTitle, halo::AppendFullStop(error));
    }
    gamma_.Make(light_.gamma);
    smoothing_.SetTimeConstant(light_.smoothingMs);
    hadFrame_ = false;
    followBorders_ = light_.borders != halo::BorderMode::Off && screen_.ReadsBorderLines();
}

void HalovaneApp::LayOutZones() {
    laidOutFor_ = screen_.Size();
    halo::LayoutZones(
        laidOutFor_.width, laidOutFor_.height,
        [this](std::string_view key) { return SettingValue(key); }, zones_);
    PrepareZones();
    border_ = {};
    if (followBorders_) {
        PrepareBorderLines();
    }
}

void HalovaneApp::PrepareBorderLines() {
    borderFollower_.Reset(laidOutFor_.width, laidOutFor_.height);
    haveBorderReading_ = false;
    borderLines_ = {};
    const auto width = static_cast<std::uint16_t>(laidOutFor_.width);
    const auto height = static_cast<std::uint16_t>(laidOutFor_.height);
    if (width == 0 || height == 0) {
        return;
    }
    const bool rows = light_.borders == halo::BorderMode::LetterboxAndPillarbox;
    for (std::size_t line = 0; line < halo::kBorderLinesPerSide; ++line) {
        const int index = static_cast<int>(line);
        screen_.PrepareZone(
            kZoneCount + index,
            {static_cast<std::uint16_t>(halo::BorderLinePlace(line, laidOutFor_.width)), 0, 1,
             height});
        if (rows) {
            screen_.PrepareZone(
                kZoneCount + kBorderLines / 2 + index,
                {0, static_cast<std::uint16_t>(halo::BorderLinePlace(line, laidOutFor_.height)),
                 width, 1});
        }
    }
}

bool HalovaneApp::FollowBorders(std::int64_t nowUs) {
    const bool rows = light_.borders == halo::BorderMode::LetterboxAndPillarbox;
    bool changed = false;
    for (std::size_t line = 0; line < halo::kBorderLinesPerSide; ++line) {
        const int index = static_cast<int>(line);
        const ZoneCapture column = screen_.CaptureZone(kZoneCount + index);
        borderLines_.columns[line] = column.pictured ? column.pixels : halo::PixelBlock{};
        changed = changed || (column.changed && column.pictured);
        if (rows) {
            const ZoneCapture row = screen_.CaptureZone(kZoneCount + kBorderLines / 2 + index);
            borderLines_.rows[line] = row.pictured ? row.pixels : halo::PixelBlock{};
            changed = changed || (row.changed && row.pictured);
        }
    }
    // A still screen shows what was read last: its lines are not read again, and the time it
    // stays counts for that reading (a border seen on a paused film holds after a second).
    if (changed) {
        borderReading_ = halo::ReadBorders(borderLines_, light_.borders, light_.borderLevel);
        haveBorderReading_ = true;
    }
    return haveBorderReading_ && borderFollower_.Take(borderReading_, nowUs);
}

void HalovaneApp::LayOutInsideBorder() {
    border_ = borderFollower_.Held();
    const std::uint32_t left = border_.leftRight;
    const std::uint32_t top = border_.topBottom;
    halo::LayoutZones(
        laidOutFor_.width - 2 * left, laidOutFor_.height - 2 * top,
        [this](std::string_view key) { return SettingValue(key); }, zones_);
    for (halo::ZoneRect& rect : zones_) {
        rect.X = static_cast<std::uint16_t>(rect.X + left);
        rect.Y = static_cast<std::uint16_t>(rect.Y + top);
    }
    PrepareZones();
}

void HalovaneApp::PrepareZones() {
    // A zone of width or height 0 has no pixels to average and gets no picture; its slot is
    // sent as black.
    for (int zone = 0; zone < kZoneCount; ++zone) {
        const halo::ZoneRect& rect = zones_[zone];
        if (rect.W != 0 && rect.H != 0) {
            lastColours_[zone].known = false;
            screen_.PrepareZone(zone, rect);
            hasPicture_[zone] = true;
        }
    }
}

void HalovaneApp::Tick() {
    // Once shutdown has begun no tick may reach the device again. A screen that lost its
    // picture for good would only give black, which would put the lights out for no reason:
    // its ticks send nothing and do not even check the device.
    if (shuttingDown_ || ScreenRecovering() || ScreenLost()) {
        return;
    }
    SetTimerEnabled(false);

    if (!DeviceStillThere()) {
        Shutdown();
    } else if (captureReady_) {
        // After a start-up that stopped early (a resume can still start the timer) there are
        // no pictures to sample, so such a tick neither samples nor writes.
        SendFrame();
    }

    if (!shuttingDown_) {
        SetTimerEnabled(true);
    }
}

bool HalovaneApp::ScreenRecovering() {
    return recovery_ != nullptr && recovery_->AdvanceRecovery() == Recovery::InProgress;
}

bool HalovaneApp::ScreenLost() {
    if (!screen_.Lost()) {
        // A picture that comes back (shared again) may be lost again later: told again then.
        screenLostReported_ = false;
        return false;
    }
    // Told once; the ticks that come while the box is up end here too.
    if (!screenLostReported_) {
        screenLostReported_ = true;
        const std::string text = screen_.LostText();
        std::fprintf(stderr, "halovane: %s\n", text.c_str());
        platform_.ShowError(kApplicationTitle, text);
    }
    return true;
}

void HalovaneApp::SendFrame() {
    // Every zone of the frame comes from the one picture the source takes for this tick.
    screen_.BeginTick();
    link_.FrameBuffer[0] = halo::kSyncByte;
    bool read = false;
    bool kept = false;
    bool missing = false;
    for (int zone = 0; zone < kZoneCount; ++zone) {
        const halo::ZoneInfo& info = halo::ZoneTable[zone];
        lastColours_[zone].read = false;
        if (halo::CarriesSlotAt(frameLength_, info.SlotOffset)) {
            switch (SampleZone(info.SlotOffset, zone)) {
                case ZoneSample::Read:
                    read = true;
                    lastColours_[zone].read = true;
                    break;
                case ZoneSample::Kept:
                    kept = true;
                    break;
                case ZoneSample::Missing:
                    missing = true;
                    break;
                case ZoneSample::Blank:
                    break;
            }
        }
    }
    const bool timed = smoothing_.On() || followBorders_;
    const std::int64_t nowUs = timed ? clock_.NowMicroseconds() : 0;
    const bool borderChanged = followBorders_ && FollowBorders(nowUs);
    screen_.EndTick();
    if (borderChanged) {
        // From the next tick on; this frame is made from what was read.
        LayOutInsideBorder();
    }
    // A frame carries only colours that were on the screen. Before the source's first picture
    // (at start, after a cast came back or was shared again) no frame goes out and the lights
    // keep what they show; a zone made again waits with its last colour while the others move.
    if (missing || (kept && !read)) {
        return;
    }
    if (smoothing_.On()) {
        AdvanceSmoothing(nowUs);
    }
    for (int zone = 0; zone < kZoneCount; ++zone) {
        if (lastColours_[zone].read) {
            WriteZoneColour(zone);
            lastColours_[zone].sent = true;
        }
    }
    link_.WriteBuffer(frameLength_);
}

void HalovaneApp::AdvanceSmoothing(std::int64_t nowUs) {
    const double elapsedMs = hadFrame_ ? static_cast<double>(nowUs - lastFrameUs_) / 1000.0 : 0.0;
    lastFrameUs_ = nowUs;
    hadFrame_ = true;
    smoothing_.Advance(elapsedMs);
}

void HalovaneApp::WriteZoneColour(int zone) {
    ZoneColour& last = lastColours_[zone];
    const halo::ChannelAverages input = smoothing_.On() ? smoothing_.Output(zone) : last.averages;
    std::uint8_t* rgb = link_.FrameBuffer.data() + halo::ZoneTable[zone].SlotOffset;
    const bool sameInput = input.red == last.input.red && input.green == last.input.green &&
                           input.blue == last.input.blue;
    if (last.bytesKnown && sameInput && SameAdjustments(last.adjustments, adjustments_)) {
        // The same colour with the same adjustments gives the same bytes.
        std::copy(last.rgb.begin(), last.rgb.end(), rgb);
        return;
    }
    halo::AdjustColour(input, adjustments_, rgb);
    if (gamma_.Active()) {
        gamma_.Apply(rgb);
    }
    std::copy(rgb, rgb + 3, last.rgb.begin());
    last.input = input;
    last.adjustments = adjustments_;
    last.bytesKnown = true;
}

HalovaneApp::ZoneSample HalovaneApp::SampleZone(std::uint16_t slotOffset, int zone) {
    std::uint8_t* rgb = link_.FrameBuffer.data() + slotOffset;
    const halo::ZoneRect& rect = zones_[zone];
    if (rect.W == 0 || rect.H == 0 || !hasPicture_[zone]) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return ZoneSample::Blank;
    }
    const ZoneCapture capture = screen_.CaptureZone(zone);
    ZoneColour& last = lastColours_[zone];
    if (!capture.pictured) {
        last.known = false;  // whatever comes next is read afresh
        std::copy(last.rgb.begin(), last.rgb.end(), rgb);
        return last.sent ? ZoneSample::Kept : ZoneSample::Missing;
    }
    if (capture.changed || !last.known) {
        // The zone picture is valid only until the next capture: its averages are taken now,
        // its bytes once the whole tick has been read.
        last.averages = halo::AverageBlock(capture.pixels);
        last.known = true;
    }
    if (smoothing_.On()) {
        smoothing_.SetTarget(static_cast<std::size_t>(zone), last.averages);
    }
    return ZoneSample::Read;
}

bool HalovaneApp::DeviceStillThere() {
    // The queue-status query is the cheapest call the device must answer; any status but OK
    // means it has gone (unplugged, or its driver lost it).
    linkStatus_ = link_.GetQueueStatus();
    return linkStatus_ == 0;
}

std::uint16_t HalovaneApp::SettingValue(std::string_view key) const {
    return halo::LookupKey(lines_, key);
}

void HalovaneApp::Shutdown() {
    if (shuttingDown_) {
        return;
    }
    shuttingDown_ = true;
    // Stopping the timer here keeps every later tick away from the device, also during the
    // close sound and between the close request and the end of the message loop.
    SetTimerEnabled(false);
    Play(kCloseSound);
    screen_.Close();
    if (linkStatus_ == 0) {
        link_.CloseDevice();
    }
    platform_.CloseMainWindow();
}

void HalovaneApp::Play(const char* path) {
    if (!platform_.PlaySoundFile(path)) {
        platform_.ShowError("Error", "Problem playing sound file");
    }
}

void HalovaneApp::CloseClicked() {
    Shutdown();
}

void HalovaneApp::MinimiseClicked() {
    platform_.MinimizeApplication();
    platform_.HideToTray();
    Play(kMinimizeSound);
}

void HalovaneApp::TrayIconClicked() {
    platform_.SetTrayIconVisible(false);
    platform_.ShowMainWindow();
    platform_.RestoreApplication();
    platform_.BringApplicationToFront();
    Play(kRestoreSound);
}

void HalovaneApp::PowerBroadcast(std::uint32_t code) {
    if (code == kPowerSuspend) {
        SetTimerEnabled(false);
        if (recovery_ != nullptr) {
            recovery_->Suspending();
        }
    } else if (code == kPowerResume) {
        Play(kResumeSound);
        if (recovery_ != nullptr) {
            recovery_->Resumed();
        }
        SetTimerEnabled(true);
    }
}

void HalovaneApp::ShareScreenAgain() {
    if (shuttingDown_ || !CanShareScreenAgain()) {
        return;
    }
    // Whatever this attempt ends in is told once, as the first loss was.
    screenLostReported_ = false;
    recovery_->ShareAgain();  // CanShareScreenAgain: there is one
    // Refused at the very start, the screen had no size and every zone was laid out empty.
    // The first picture shared gives the size: the zones are laid out for it now, as at start.
    // Any other time the zones keep the places they were given at start.
    const bool laidOutEmpty = laidOutFor_.width == 0 || laidOutFor_.height == 0;
    if (laidOutEmpty && !screen_.Lost()) {
        const ScreenSize now = screen_.Size();
        if (now.width != 0 && now.height != 0) {
            LayOutZones();
        }
    }
}

void HalovaneApp::SetSliderPosition(Slider slider, int position) {
    const int clamped = std::clamp(position, kSliderMin, kSliderMax);
    if (clamped == positions_[Index(slider)]) {
        return;
    }
    positions_[Index(slider)] = clamped;
    platform_.ShowSliderPosition(slider, clamped);
    SliderMoved(slider);
}

void HalovaneApp::SetValueLabel(ValueLabel label, const char* prefix, int value) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%s%d", prefix, value);
    platform_.SetLabelText(label, std::string_view(text, static_cast<std::size_t>(length)));
}

void HalovaneApp::SliderMoved(Slider slider) {
    const SliderBinding& binding = kSliderBindings[Index(slider)];
    const int position = positions_[Index(slider)];
    adjustments_.*binding.adjustment = static_cast<std::uint8_t>(position);
    SetValueLabel(binding.label, binding.sign, position);
}

}  // namespace halovane
