#pragma once
// An LED output: takes the FTDI controller's frame as the programs assemble it (the sync byte,
// then one colour per zone slot), gives each LED of the strip its zone's colour (link/led_map.h)
// and sends the strip in the controller's protocol (DDP, WLED realtime, Adalight, AWA) through
// its transport; for the FTDI controller itself (kind Ftdi, when Halovane waits for it) the frame
// goes out as it is. Its buffers are made once, so a frame allocates nothing.
//
// Network outputs never end the program: a send the network refuses is told once through the
// notices and the frames go on, so the lights return by themselves when the receiver answers
// again. Serial outputs report a lost port through Health, as the FTDI controller does, unless
// the output waits for its controller: then the port is closed, the notices say so, and it is
// opened again 0.5, 1 and 2 s later and then every 2 s, and at once when a new device appears
// behind its name; frames go out again from the first tick after it is back.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/controller_text.h"
#include "link/ddp_packets.h"
#include "link/led_map.h"
#include "link/led_transport.h"
#include "link/serial_led_frames.h"
#include "link/wled_packets.h"

namespace halo {

// What an output tells the user beside its frames (Halovane: the tray icon's tooltip).
class OutputNotices {
  public:
    enum class State {
        Sending,  // frames go out
        Waiting,  // the controller is lost and the output waits for it
        Refused,  // the network refused a frame: `detail` says why; frames go on
    };
    virtual ~OutputNotices() = default;
    virtual void ControllerState(State state, std::string_view detail) = 0;
};

struct LedOutputSetup {
    ControllerKind kind = ControllerKind::Ddp;
    LedMap map;
    // Tintcheck: every LED of the strip shows the frame's first zone colour.
    bool everyLed = false;
    // Tintcheck opens and closes the controller for every frame: the port stays open between
    // them, since opening a serial port resets many controllers.
    bool keepOpen = false;
    // Wait for a lost serial controller instead of reporting it lost.
    bool waitForController = false;
};

class LedOutput {
  public:
    using Clock = std::chrono::steady_clock::time_point (*)();

    LedOutput(const LedOutputSetup& setup, LedTransport& transport, OutputNotices* notices,
              Clock clock = &std::chrono::steady_clock::now);
    LedOutput(const LedOutput&) = delete;
    LedOutput& operator=(const LedOutput&) = delete;

    // Opens the transport; while it is open (or waited for) an open changes nothing.
    FtStatus Open();
    FtStatus Health();
    // Sends the frame of `count` bytes; the status of the send (0 also for a network frame
    // refused or dropped).
    FtStatus Write(const std::uint8_t* frame, std::uint32_t count);
    // Closes the transport (and stops waiting for it), unless the setup keeps it open.
    void Close();
    const char* ErrorText() { return transport_.ErrorText(); }

    bool Waiting() const { return waiting_; }
    // A device has appeared on the system (Windows tells so), or the system has resumed: a
    // waiting output tries at the next tick instead of at its next timed retry, and an output
    // that finds its controller lost at the next tick tries at once.
    void RetryNow();

  private:
    std::size_t FillLeds(const std::uint8_t* frame, std::uint32_t count);
    FtStatus SendNetwork(std::size_t leds);
    FtStatus SendSerial(std::size_t leds);
    void StartWaiting();
    void TryReopen();
    void Tell(OutputNotices::State state, std::string_view detail = {});

    LedOutputSetup setup_;
    LedTransport& transport_;
    OutputNotices* notices_;
    Clock clock_;
    bool open_ = false;
    bool refusedShown_ = false;
    bool waiting_ = false;
    bool retryAtOnce_ = false;
    int retries_ = 0;
    std::chrono::steady_clock::time_point nextRetry_{};
    std::uint8_t sequence_ = 0;
    std::array<std::uint8_t, 3 * kMaxLeds> leds_{};
    std::array<std::uint8_t, kSerialFrameCapacity> serialFrame_{};
    std::array<std::uint8_t, kDdpPacketCapacity> ddpPacket_{};
    std::array<std::uint8_t, kWledPacketCapacity> wledPacket_{};
};

}  // namespace halo
