#pragma once
// Halovane's main window class: start-up, the frame tick, the sliders, the notification area,
// power events and shutdown, written against HalovanePlatform and ScreenCapture so that it runs
// the same on every platform layer and under test.

#include <array>
#include <cstdint>
#include <string_view>

#include "halovane/black_borders.h"
#include "halovane/colour_pipeline.h"
#include "halovane/colour_smoothing.h"
#include "halovane/gamma_table.h"
#include "halovane/halovane_platform.h"
#include "halovane/light_settings.h"
#include "halovane/line_table.h"
#include "halovane/monotonic_clock.h"
#include "halovane/program_names.h"
#include "halovane/screen_capture.h"
#include "halovane/screen_recovery.h"
#include "halovane/zone_layout.h"
#include "link/device_link.h"

namespace halovane {

inline constexpr char kStartSound[] = "resource/start.wav";
inline constexpr char kMinimizeSound[] = "resource/min_win.wav";
inline constexpr char kRestoreSound[] = "resource/norm_win.wav";
inline constexpr char kCloseSound[] = "resource/close.wav";
inline constexpr char kResumeSound[] = "resource/hi.wav";

inline constexpr std::uint32_t kPowerSuspend = 4;  // PBT_APMSUSPEND
inline constexpr std::uint32_t kPowerResume = 7;   // PBT_APMRESUMESUSPEND

class HalovaneApp {
  public:
    // `recovery`: the screen source's, when it can get a lost picture back (null: it cannot).
    // `clock` measures the time between frames for the smoothing.
    HalovaneApp(HalovanePlatform& platform, ScreenCapture& screen, halo::DeviceLink& link,
                ScreenRecovery* recovery = nullptr,
                halo::MonotonicClock& clock = halo::SystemMonotonicClock());
    HalovaneApp(const HalovaneApp&) = delete;
    HalovaneApp& operator=(const HalovaneApp&) = delete;

    // Entry points for the platform layer. Each runs its handler under the application's
    // error handler: an error raised inside is shown in a box titled with the application
    // title and ends the handler, and the program goes on.
    void OnStart();
    void OnTick();
    void OnCloseClicked();
    void OnMinimiseClicked();
    void OnTrayIconClicked();
    void OnSliderMoved(Slider slider, int position);
    void OnPowerBroadcast(std::uint32_t code);
    // The user asked to share the screen again after the desktop stopped sharing it.
    void OnShareScreenAgainClicked();

    // Whether the screen is lost for now and the user can ask for it again.
    bool CanShareScreenAgain() const {
        return recovery_ != nullptr && screen_.Lost() && recovery_->CanShareAgain();
    }

    // State, for the platform layer and tests.
    // The value config.txt gives `key` (as start-up read it).
    std::uint16_t SettingValue(std::string_view key) const;
    std::uint8_t FrameLength() const { return frameLength_; }
    std::uint32_t LinkStatus() const { return linkStatus_; }
    const halo::Adjustments& Adjustments() const { return adjustments_; }
    const std::array<halo::ZoneRect, halo::ZoneCount>& Zones() const { return zones_; }
    const halo::LightSettings& Light() const { return light_; }
    // The black border the zones are laid out inside (none while borders are not followed).
    halo::BorderSizes Border() const { return border_; }
    bool TimerEnabled() const { return timerEnabled_; }
    std::uint16_t TimerInterval() const { return timerInterval_; }
    int SliderPosition(Slider slider) const { return positions_[Index(slider)]; }
    bool CaptureReady() const { return captureReady_; }
    bool ShuttingDown() const { return shuttingDown_; }

  private:
    // The handlers behind the entry points, without the error handler: only the entry points
    // above run them, so that an error never escapes to the platform layer.
    void Start();
    void Tick();
    void Shutdown();
    void Play(const char* path);
    void CloseClicked();
    void MinimiseClicked();
    void TrayIconClicked();
    // What one zone's slot in a frame came from.
    enum class ZoneSample {
        Read,     // the zone's pixels of the source's picture now
        Blank,    // black: the zone has no pixels
        Kept,     // the source has no picture for it yet: the colour it was last sent with
        Missing,  // no picture for it yet and never sent: nothing true to send
    };
    ZoneSample SampleZone(std::uint16_t slotOffset, int zone);
    // Applies the slider's position to its adjustment and shows it in its value label.
    void SliderMoved(Slider slider);
    void PowerBroadcast(std::uint32_t code);
    void ShareScreenAgain();
    static constexpr int Index(Slider slider) { return static_cast<int>(slider); }
    void SetTimerEnabled(bool enabled);
    // Asks the device for its queue status; false (and the status kept) when it did not answer.
    bool DeviceStillThere();
    // Whether the screen source is getting its picture back by itself (its recovery moved on).
    bool ScreenRecovering();
    // Whether the screen has lost its picture for good; says so in a box the first time.
    bool ScreenLost();
    // Lays the zones out for the screen's size now and makes their pictures.
    void LayOutZones();
    // Makes the picture of every zone with pixels, at its place.
    void PrepareZones();
    // Writes one frame: the sync byte, then each zone the frame has room for.
    void SendFrame();
    // Reads the light settings, tells the wrong ones, and sets up smoothing and gamma.
    void SetUpLight();
    // Moves the smoothed colours by the time since the previous frame.
    void AdvanceSmoothing(std::int64_t nowUs);
    // Makes the pictures of the lines read across the screen for its black borders.
    void PrepareBorderLines();
    // Captures the border lines in this tick and, when the screen drew over any of them, reads
    // them; true when the border held changed.
    bool FollowBorders(std::int64_t nowUs);
    // Lays the zones out for the picture inside the border held, as for a whole screen of that
    // size, and makes their pictures again.
    void LayOutInsideBorder();
    // Works out the bytes of a zone read this tick from its colour, into its slot.
    void WriteZoneColour(int zone);
    // Sets a slider as the program does: clamped to its range, with its change handler run
    // only when the position actually changes.
    void SetSliderPosition(Slider slider, int position);
    void SetValueLabel(ValueLabel label, const char* prefix, int value);
    template <typename Handler>
    void Guarded(Handler&& handler);

    HalovanePlatform& platform_;
    ScreenCapture& screen_;
    halo::DeviceLink& link_;
    ScreenRecovery* recovery_;
    halo::MonotonicClock& clock_;

    halo::LineTable lines_;
    halo::LightSettings light_;
    halo::GammaTables gamma_;
    halo::ColourSmoothing smoothing_;
    // Black borders: followed only when the setting asks and the source reads the lines.
    bool followBorders_ = false;
    halo::BorderFollower borderFollower_;
    halo::BorderLines borderLines_{};
    halo::BorderReading borderReading_;  // the last reading of the lines
    bool haveBorderReading_ = false;
    halo::BorderSizes border_{};
    // When the previous smoothed frame was made; none yet after a start-up.
    std::int64_t lastFrameUs_ = 0;
    bool hadFrame_ = false;
    halo::Adjustments adjustments_;
    std::array<halo::ZoneRect, halo::ZoneCount> zones_{};
    ScreenSize laidOutFor_{0, 0};  // the screen size the zones were laid out for
    std::array<bool, halo::ZoneCount> hasPicture_{};
    // Each zone's last averages, and the last colour bytes with the colour and the adjustments
    // they were worked out from. A zone whose capture says its pixels did not change reuses its
    // averages; bytes worked out from the same colour with the same adjustments are reused.
    // `known` (the averages) is false after a start-up and a picture made again: the next tick
    // reads the pixels afresh. `bytesKnown` is false only after a start-up. `sent` says the bytes
    // went out in a frame: a zone whose source has no picture for it yet is sent with them
    // again (false only after a start-up). `read` says the zone was read in this tick.
    struct ZoneColour {
        bool known = false;
        bool bytesKnown = false;
        bool sent = false;
        bool read = false;
        halo::ChannelAverages averages{};
        halo::ChannelAverages input{};
        std::array<std::uint8_t, 3> rgb{};
        halo::Adjustments adjustments;
    };
    std::array<ZoneColour, halo::ZoneCount> lastColours_{};
    std::array<int, 5> positions_{1, 1, 128, 128, 128};
    std::uint32_t linkStatus_ = 0;
    std::uint8_t frameLength_ = 0;
    std::uint16_t timerInterval_ = 100;
    bool timerEnabled_ = true;
    bool captureReady_ = false;
    bool shuttingDown_ = false;
    // The screen's loss has been shown to the user.
    bool screenLostReported_ = false;
};

}  // namespace halovane
