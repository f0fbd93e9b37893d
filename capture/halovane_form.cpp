/*
 * Drives Halovane's main window. At creation it opens the device link, loads settings and lays out
 * fourteen screen zones. On each timer tick it captures every zone, reduces each one to one RGB
 * triple and writes a frame that starts with a sync byte. Each platform event enters through an On
 * handler that runs the matching method inside Guarded, so a thrown std::exception becomes an
 * error box. The slider positions feed adjustments_, which every tick uses, while shuttingDown_
 * and the timer flag keep later ticks away from the device once FormDestroy has begun.
 */
#include "capture/halovane_form.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "capture/config_error.h"
#include "capture/config_file.h"
#include "capture/settings_parser.h"

namespace halovane {

namespace {

constexpr int kSliderMin = 0;
constexpr int kSliderMax = 255;
constexpr std::uint8_t kSyncByte = 0xFF;
constexpr int kZoneCount = 14;

}  // namespace

TForm1::TForm1(HalovanePlatform& platform, halo::DeviceLink& link)
    : platform_(platform), link_(link) {}

template <typename Handler>
void TForm1::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        platform_.ShowError(kApplicationTitle, halo::AppendFullStop(error.what()));
    }
}

void TForm1::OnCreate() {
    Guarded([this] { FormCreate(); });
}
void TForm1::OnTimer() {
    Guarded([this] { Timer1Timer(); });
}
void TForm1::OnLabel2Click() {
    Guarded([this] { Label2Click(); });
}
void TForm1::OnLabel3Click() {
    Guarded([this] { Label3Click(); });
}
void TForm1::OnTrayIconClick() {
    Guarded([this] { CoolTrayIcon1Click(); });
}
void TForm1::OnPowerBroadcast(std::uint32_t code) {
    Guarded([this, code] { PowerBroadcast(code); });
}
void TForm1::OnTrackBarMoved(TrackBarId bar, int position) {
    Guarded([this, bar, position] {
        // A move by the user always raises the change event.
        positions_[Index(bar)] = std::clamp(position, kSliderMin, kSliderMax);
        RunTrackBarChange(bar);
    });
}

void TForm1::SetTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    // The interval passed is whatever timerInterval_ holds at the time, so only enables after
    // FormCreate reads TimerFrame use the configured value.
    platform_.SetFrameTimer(enabled, timerInterval_);
}

void TForm1::FormCreate() {
    // The timer stays off for the whole start-up, also while an error box is up.
    SetTimerEnabled(false);

    link_.SetHalovanePortParams();
    linkStatus_ = link_.OpenAtStartup(kControllerDescription);

    // A missing or unreadable file throws ConfigError, which ends start-up here with the timer
    // still off and captureReady_ still false.
    halo::LoadConfigFile("config.txt", lines_);

    platform_.AcquireDesktopDC();

    // The frame is one sync byte plus the channel count: Channels 42 gives a 43-byte frame, enough
    // for 14 zones at three bytes each. The cast keeps only the low 8 bits.
    frameLength_ = static_cast<std::uint8_t>(parser("Channels") + 1);
    adjustments_.Threshold = static_cast<std::uint8_t>(parser("Threshold"));
    timerInterval_ = parser("TimerFrame");

    SetTrackBarPosition(TrackBarId::TrackBar1, parser("Brightness"));
    SetTrackBarPosition(TrackBarId::TrackBar2, parser("Saturation"));
    SetTrackBarPosition(TrackBarId::TrackBar3, parser("Hue_Red"));
    SetTrackBarPosition(TrackBarId::TrackBar4, parser("Hue_Green"));
    SetTrackBarPosition(TrackBarId::TrackBar5, parser("Hue_Blue"));

    // SetTrackBarPosition skips the change handler when the position is unchanged, so each handler
    // runs here to make sure adjustments_ and the labels match the loaded values.
    TrackBar1Change();
    TrackBar2Change();
    TrackBar3Change();
    TrackBar4Change();
    TrackBar5Change();

    const ScreenSize screen = platform_.GetScreenSize();
    halo::LayoutZones(
        screen.width, screen.height, [this](std::string_view key) { return parser(key); }, zones_);

    // A zone of width or height 0 has no pixels to average and gets no bitmap; its slot is
    // sent as black.
    for (int zone = 0; zone < kZoneCount; ++zone) {
        const halo::ZoneRect& rect = zones_[zone];
        if (rect.W != 0 && rect.H != 0) {
            platform_.CreateCaptureBitmap(zone, rect.W, rect.H);
            hasBitmap_[zone] = true;
        }
    }
    // This is set only after every bitmap exists, so an exception earlier keeps ticks from
    // sampling.
    captureReady_ = true;

    platform_.KeepMainWindowHiddenAtStart();
    Play(kStartSound);
    SetTimerEnabled(true);
}

void TForm1::Timer1Timer() {
    // Once shutdown has begun no tick may reach the device again.
    if (shuttingDown_) {
        return;
    }
    // The timer restarts its count when it is enabled again at the end, so the interval is
    // measured from the end of this tick.
    SetTimerEnabled(false);

    linkStatus_ = link_.GetQueueStatus();
    // A nonzero queue status shuts the program down instead of writing a frame.
    if (linkStatus_ != 0) {
        FormDestroy();
    } else if (captureReady_) {
        // After a start-up that stopped early (a resume can still start the timer) there are
        // no bitmaps to sample, so such a tick neither samples nor writes.
        link_.FrameBuffer[0] = kSyncByte;
        for (int slot = 1; slot <= kZoneCount; ++slot) {
            // Slot s covers bytes 3s-2 to 3s: slot 1 covers bytes 1 to 3, and slot 14 covers bytes
            // 40 to 42.
            const int offset = 3 * slot - 2;
            // A slot is filled only when its first byte lies inside the frame. With Channels 3 the
            // frame is 4 bytes, so only slot 1 passes, because slot 2 needs a length of at least
            // 5.
            if (frameLength_ >= offset + 1) {
                const halo::ZoneRect& rect = zones_[slot - 1];
                GetPix(rect.X, rect.Y, rect.W, rect.H, static_cast<std::uint16_t>(offset),
                       slot - 1);
            }
        }
        link_.WriteBuffer(frameLength_);
    }

    // FormDestroy may have run during this tick, and then the timer stays off.
    if (!shuttingDown_) {
        SetTimerEnabled(true);
    }
}

void TForm1::GetPix(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                    std::uint16_t slotOffset, int zone) {
    std::uint8_t* rgb = link_.FrameBuffer.data() + slotOffset;
    // Zones that got no bitmap at layout are sent as black instead of being captured.
    if (w == 0 || h == 0 || !hasBitmap_[zone]) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    // The block stays valid only until the next capture of this zone, so it is reduced at once
    // into the slot's three bytes.
    const halo::PixelBlock block = platform_.CaptureZone(zone, x, y);
    halo::ReduceBlock(block, adjustments_, rgb);
}

std::uint8_t TForm1::IntToByte(std::int16_t value) const {
    return halo::IntToByte(value, adjustments_.Threshold);
}

// Values come from the lines loaded in FormCreate, and every key lookup goes through here,
// including those made by LayoutZones.
std::uint16_t TForm1::parser(std::string_view key) const {
    return halo::LookupKey(lines_, key);
}

void TForm1::FormDestroy() {
    // A second call, from the close label or a failing tick, does nothing.
    if (shuttingDown_) {
        return;
    }
    shuttingDown_ = true;
    // Stopping the timer here keeps every later tick away from the device, also during the
    // close sound and between the close request and the end of the message loop.
    SetTimerEnabled(false);
    Play(kCloseSound);
    platform_.ReleaseDesktopDC();
    // The device is closed only when the last open or queue check reported 0.
    if (linkStatus_ == 0) {
        link_.CloseDevice();
    }
    platform_.CloseMainWindow();
}

void TForm1::Play(const char* path) {
    // A sound that cannot be played shows an error box but does not stop the caller.
    if (!platform_.PlaySoundFile(path)) {
        platform_.ShowError("Error", "Problem playing sound file");
    }
}

void TForm1::Label2Click() {
    FormDestroy();
}

void TForm1::Label3Click() {
    platform_.MinimizeApplication();
    platform_.HideToTray();
    Play(kMinimizeSound);
}

void TForm1::CoolTrayIcon1Click() {
    platform_.SetTrayIconVisible(false);
    platform_.ShowMainWindow();
    platform_.RestoreApplication();
    platform_.BringApplicationToFront();
    Play(kRestoreSound);
}

void TForm1::PowerBroadcast(std::uint32_t code) {
    // Resume restarts the timer even after a start-up that stopped early, which is why Timer1Timer
    // checks captureReady_.
    if (code == kPowerSuspend) {
        SetTimerEnabled(false);
    } else if (code == kPowerResume) {
        Play(kResumeSound);
        SetTimerEnabled(true);
    }
}

void TForm1::SetTrackBarPosition(TrackBarId bar, int position) {
    const int clamped = std::clamp(position, kSliderMin, kSliderMax);
    // No change event is raised when the clamped value equals the current one.
    if (clamped == positions_[Index(bar)]) {
        return;
    }
    positions_[Index(bar)] = clamped;
    platform_.ShowTrackBarPosition(bar, clamped);
    RunTrackBarChange(bar);
}

void TForm1::RunTrackBarChange(TrackBarId bar) {
    switch (bar) {
        case TrackBarId::TrackBar1:
            TrackBar1Change();
            break;
        case TrackBarId::TrackBar2:
            TrackBar2Change();
            break;
        case TrackBarId::TrackBar3:
            TrackBar3Change();
            break;
        case TrackBarId::TrackBar4:
            TrackBar4Change();
            break;
        case TrackBarId::TrackBar5:
            TrackBar5Change();
            break;
    }
}

void TForm1::SetValueLabel(LabelId label, const char* prefix, int value) {
    char text[16];
    // Positions are 0 to 255, so a one-character prefix and the number fit within 16 bytes.
    const int length = std::snprintf(text, sizeof text, "%s%d", prefix, value);
    platform_.SetLabelText(label, std::string_view(text, static_cast<std::size_t>(length)));
}

void TForm1::TrackBar1Change() {
    const int position = positions_[Index(TrackBarId::TrackBar1)];
    adjustments_.Brightness = static_cast<std::uint8_t>(position);
    // Brightness is labelled with a minus sign, and saturation below it with a plus sign.
    SetValueLabel(LabelId::Label8, "-", position);
}

void TForm1::TrackBar2Change() {
    const int position = positions_[Index(TrackBarId::TrackBar2)];
    adjustments_.Saturation = static_cast<std::uint8_t>(position);
    SetValueLabel(LabelId::Label9, "+", position);
}

void TForm1::TrackBar3Change() {
    const int position = positions_[Index(TrackBarId::TrackBar3)];
    adjustments_.Hue_Red = static_cast<std::uint8_t>(position);
    SetValueLabel(LabelId::Label5, "", position);
}

void TForm1::TrackBar4Change() {
    const int position = positions_[Index(TrackBarId::TrackBar4)];
    adjustments_.Hue_Green = static_cast<std::uint8_t>(position);
    SetValueLabel(LabelId::Label6, "", position);
}

void TForm1::TrackBar5Change() {
    const int position = positions_[Index(TrackBarId::TrackBar5)];
    adjustments_.Hue_Blue = static_cast<std::uint8_t>(position);
    SetValueLabel(LabelId::Label7, "", position);
}

}  // namespace halovane
