#pragma once
// What a screen source that talks to its display server over a socket lets the Linux event loop
// do between ticks: watch that socket in the wait the loop makes anyway, so that news is taken
// when it arrives instead of at the next tick. The core's tick knows nothing of it; the window
// asks the source choice for it (ScreenChoice::watch) and drives it:
//   - after each tick and each call below, WatchUntilNextTick() says whether to watch WatchFd()
//     for reading until the next tick, and MsUntilCall() whether to call CallTimeCame() after
//     that many milliseconds (-1: no call wanted);
//   - when the descriptor is readable the loop calls WatchedFdReadable(); when the time came,
//     CallTimeCame(). Either may answer that a new picture is waiting: the loop then runs the
//     tick at once (and the tick starts the frame timer's count again), so that the picture
//     reaches the LEDs without waiting for the rest of the period.
// TickPeriodIs() tells the frame period the loop runs the ticks at, so that a source that asks
// for copies between ticks asks no more often than the ticks would.
// A loop that watches nothing changes nothing but the cost of a still screen and the delay.

namespace halo::linux_layer {

enum class WatchNews {
    Nothing,         // nothing the tick need read before its time
    PictureWaiting,  // a new picture came: a tick now sends it
};

class BetweenTicksWatch {
  public:
    virtual ~BetweenTicksWatch() = default;

    virtual int WatchFd() const = 0;  // -1 when there is none
    virtual bool WatchUntilNextTick() = 0;
    virtual WatchNews WatchedFdReadable() = 0;

    virtual void TickPeriodIs(int /*periodMs*/) {}
    virtual int MsUntilCall() const { return -1; }
    virtual WatchNews CallTimeCame() { return WatchNews::Nothing; }
};

}  // namespace halo::linux_layer
