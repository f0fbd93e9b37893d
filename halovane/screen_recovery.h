#pragma once
// What the core asks, apart from the tick, of a screen source that can lose its picture for a
// while and get it back (the desktop portal's screen cast on Linux): recovery after the
// desktop or PipeWire ended the cast, the machine's sleep, and sharing the screen again at the
// user's request. A source without any of that (GDI, X11, wlroots) offers no ScreenRecovery,
// and the core does without.

namespace halovane {

enum class Recovery {
    None,        // the source has its picture, or has lost it for good (Lost())
    InProgress,  // the source is getting its picture back by itself
};

class ScreenRecovery {
  public:
    virtual ~ScreenRecovery() = default;

    // Run at the start of every tick, before the source's Lost(): looks at the cast and moves
    // its recovery on (a screen cast that the desktop ended while the machine slept, or whose
    // PipeWire daemon was restarted). Never waits: an attempt that asks the desktop again runs
    // from the event loop after the tick, and a consent dialog is waited for there. While
    // InProgress the tick sends nothing and says nothing; the lights keep their last colours.
    virtual Recovery AdvanceRecovery() = 0;
    // The machine is about to sleep, and has woken up again. A source holds none of a
    // compositor's or PipeWire's buffers while asleep; after the wake it gives the picture on the
    // screen then, never one from before the sleep that has since changed.
    virtual void Suspending() = 0;
    virtual void Resumed() = 0;
    // Whether ShareAgain() can bring back a picture that is Lost(): the user may ask the
    // desktop to share the screen again without starting the program again.
    virtual bool CanShareAgain() const = 0;
    // Asks the desktop for the screen again (when CanShareAgain). The zones' pictures and the
    // size stay as they are, except that a source refused at start (Size() 0 x 0) takes the
    // size of the picture shared now. Afterwards the source's Lost() says whether it worked.
    virtual void ShareAgain() = 0;
};

}  // namespace halovane
