// led_preview: a virtual LED controller with a live view of what it receives.
//
//   led_preview [--config FILE] [--frames N] [--child-output FILE] [--controller KIND]
//               [-- COMMAND [ARG...]]
//
// Opens a stand-in for the controller and starts COMMAND with ARG... and "--port TEXT" added
// (for example halovane), or, without COMMAND, prints TEXT and waits for a program to send
// there. The FTDI controller (KIND ftdi, the default) and the serial ones (adalight, awa) get a
// pseudo-terminal (TEXT is SLAVE, adalight:SLAVE or awa:SLAVE), the network ones (ddp, wled) a
// UDP socket on 127.0.0.1 (TEXT ddp:127.0.0.1:PORT or wled:127.0.0.1:PORT). What arrives is
// split into frames (0xFF and the colour bytes; the LED strips of the other kinds, each zone
// shown by its first LED as config.txt's LED map places it); each frame's zone colours are
// drawn in a small window, around an outline of the screen where config.txt places the zones,
// and on standard output: redrawn in place on a terminal, a line a second at most elsewhere.
//
//   --config FILE        the settings the zones and the frame length come from (config.txt,
//                        the file the program reads from the same folder)
//   --frames N           ends after N frames and prints the last one
//   --child-output FILE  appends COMMAND's standard output and error to FILE instead of
//                        mixing them into the preview's lines
//   --controller KIND    ftdi, adalight, awa, ddp or wled
//
// The preview and COMMAND end together: when COMMAND ends, the preview ends with its exit
// status; when the window is closed, on Ctrl-C, SIGTERM or SIGHUP, or after N frames, COMMAND is
// ended (SIGTERM, then SIGKILL) and so is the preview. COMMAND runs in a process group of its
// own, so a Ctrl-C on the terminal reaches the preview only; should the preview die first, the
// kernel sends COMMAND SIGTERM.
//
// Exit status: COMMAND's, 0 when the user ended the preview or N frames came, 1 when COMMAND
// ended before N frames or by a signal, 2 for a usage error, 127 when COMMAND cannot start.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "halovane/controller_settings.h"
#include "tools/led_preview/console_view.h"
#include "tools/led_preview/frame_stream.h"
#include "tools/led_preview/preview_window.h"
#include "tools/led_preview/strip_receiver.h"
#include "tools/led_preview/udp_port.h"
#include "tools/led_preview/virtual_port.h"
#include "tools/led_preview/zone_map.h"

namespace {

using halo::preview::Clock;

constexpr char kUsage[] =
    "usage: led_preview [--config FILE] [--frames N] [--child-output FILE] "
    "[--controller ftdi|adalight|awa|ddp|wled] [-- COMMAND [ARG...]]\n";
constexpr int kUsageExit = 2;
constexpr int kCannotStartExit = 127;
constexpr int kChildGraceMs = 3000;

struct Options {
    std::string config = "config.txt";
    std::optional<unsigned long long> frames;
    std::string childOutput;
    halo::ControllerKind controller = halo::ControllerKind::Ftdi;
    std::string controllerName = "ftdi";
    int commandIndex = -1;  // where COMMAND starts in argv; -1 for none
};

std::optional<halo::ControllerKind> ControllerKindNamed(std::string_view name) {
    using K = halo::ControllerKind;
    constexpr std::pair<std::string_view, K> kKinds[] = {{"ftdi", K::Ftdi},
                                                         {"adalight", K::Adalight},
                                                         {"awa", K::Awa},
                                                         {"ddp", K::Ddp},
                                                         {"wled", K::Wled}};
    for (const auto& [kindName, kind] : kKinds) {
        if (kindName == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            if (i + 1 < argc) {
                options.commandIndex = i + 1;
            }
            return options;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (arg == "--config") {
            options.config = value;
        } else if (arg == "--child-output") {
            options.childOutput = value;
        } else if (arg == "--controller") {
            const std::optional<halo::ControllerKind> kind = ControllerKindNamed(value);
            if (!kind) {
                return std::nullopt;
            }
            options.controller = *kind;
            options.controllerName = value;
        } else if (arg == "--frames") {
            char* end = nullptr;
            errno = 0;
            const unsigned long long count = std::strtoull(value, &end, 10);
            if (errno != 0 || end == value || *end != '\0' || count == 0 || value[0] == '-') {
                return std::nullopt;
            }
            options.frames = count;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Signals arrive through a pipe, so that the event loop handles them.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool CatchSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
    return true;
}

// The stand-in for the controller: a pseudo-terminal, or a UDP socket for the network kinds.
struct StandIn {
    halo::ControllerKind kind = halo::ControllerKind::Ftdi;
    std::string name;  // the kind's name, as --controller gives it
    halo::preview::VirtualPort pty;
    halo::preview::UdpPort udp;

    bool Network() const { return halo::IsNetworkOutput(kind); }
    bool Open(std::string& error) {
        if (Network()) {
            return udp.Open(error);
        }
        if (!pty.Open(error)) {
            error = "a pseudo-terminal: " + error;
            return false;
        }
        return true;
    }
    int Fd() const { return Network() ? udp.Fd() : pty.MasterFd(); }
    // What the program's --port names.
    std::string PortText() const {
        if (Network()) {
            return name + ":127.0.0.1:" + std::to_string(udp.Port());
        }
        return kind == halo::ControllerKind::Ftdi ? pty.Path() : name + ":" + pty.Path();
    }
};

// What arrives, in frames: the FTDI frame stream, or the strips of the other kinds.
struct Reception {
    halo::preview::FrameStream stream;
    std::optional<halo::preview::StripReceiver> strips;

    std::uint64_t Frames() const { return strips ? strips->Frames() : stream.Frames(); }
    std::uint64_t DroppedBytes() const {
        return strips ? strips->DroppedBytes() : stream.DroppedBytes();
    }
    std::uint64_t LostSync() const { return strips ? strips->LostSync() : stream.LostSync(); }
    std::size_t PendingBytes() const {
        return strips ? strips->PendingBytes() : stream.PendingBytes();
    }
};

class Preview : public halo::preview::FrameSink {
  public:
    Preview(const Options& options, const halo::preview::ZoneMap& zones, StandIn& port,
            const halo::LedMap& leds)
        : options_(options),
          port_(port),
          reception_{halo::preview::FrameStream(zones.ColourBytes()), std::nullopt},
          console_(zones, stdout, isatty(STDOUT_FILENO) == 1),
          window_(zones, state_, QString::fromStdString(port.PortText())),
          portNotifier_(port.Fd(), QSocketNotifier::Read),
          signalNotifier_(g_signalPipe[0], QSocketNotifier::Read) {
        if (port.kind != halo::ControllerKind::Ftdi) {
            reception_.strips.emplace(port.kind, leds, zones.frameLength);
        }
        QObject::connect(&portNotifier_, &QSocketNotifier::activated, [this] { ReadPort(); });
        QObject::connect(&signalNotifier_, &QSocketNotifier::activated,
                         [this] { End(0, "ended by a signal"); });
        QObject::connect(&window_, &halo::preview::PreviewWindow::closed,
                         [this] { End(0, "the preview window was closed"); });
    }

    void ShowWindow() {
        // In the middle of the screen, clear of the edge zones that the program samples.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window_.move(screen.center() - window_.rect().center());
        window_.show();
    }

    // Starts COMMAND with "--port TEXT" added.
    void StartChild(int argc, char** argv) {
        QStringList arguments;
        for (int i = options_.commandIndex + 1; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        arguments << QStringLiteral("--port") << QString::fromStdString(port_.PortText());
        childName_ = argv[options_.commandIndex];
        if (options_.childOutput.empty()) {
            child_.setProcessChannelMode(QProcess::ForwardedChannels);
        } else {
            const QString file = QString::fromStdString(options_.childOutput);
            child_.setStandardOutputFile(file, QIODevice::Append);
            child_.setStandardErrorFile(file, QIODevice::Append);
        }
        // A process group of its own: Ctrl-C on the terminal reaches the preview, which ends
        // COMMAND itself.
        child_.setChildProcessModifier([] {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        QObject::connect(
            &child_, &QProcess::finished,
            [this](int code, QProcess::ExitStatus status) { ChildFinished(code, status); });
        QObject::connect(&child_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                std::fprintf(stderr, "led_preview: cannot start %s: %s\n", childName_.c_str(),
                             child_.errorString().toLocal8Bit().constData());
                End(kCannotStartExit, nullptr);
            }
        });
        child_.start(QString::fromLocal8Bit(argv[options_.commandIndex]), arguments);
    }

    void OnFrame(std::span<const std::uint8_t> colours) override {
        if (limitReached_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        state_.TakeFrame(colours);
        state_.frames = reception_.Frames();
        state_.droppedBytes = reception_.DroppedBytes();
        state_.lostSync = reception_.LostSync();
        state_.rate = rate_.Update(now, state_.frames);
        console_.Frame(state_, now);
        window_.update();
        limitReached_ = options_.frames && state_.frames >= *options_.frames;
    }

  private:
    // Takes everything the port holds now.
    void ReadPort() {
        for (;;) {
            const ssize_t got = read(port_.Fd(), buffer_.data(), buffer_.size());
            if (got > 0) {
                Take(std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(got)));
                if (limitReached_) {
                    End(0, nullptr);
                    return;
                }
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                portNotifier_.setEnabled(false);  // no writer can reach the port any more
            }
            return;
        }
    }

    // A datagram, or the next bytes of the stream.
    void Take(std::span<const std::uint8_t> bytes) {
        if (!reception_.strips) {
            reception_.stream.Feed(bytes, *this);
        } else if (port_.Network()) {
            reception_.strips->Datagram(bytes, *this);
        } else {
            reception_.strips->Feed(bytes, *this);
        }
    }

    void ChildFinished(int code, QProcess::ExitStatus status) {
        if (ending_) {
            return;
        }
        ReadPort();  // the last frames it wrote
        if (limitReached_) {
            End(0, nullptr);
            return;
        }
        char reason[256];
        if (status == QProcess::NormalExit) {
            std::snprintf(reason, sizeof reason, "%s ended with exit status %d", childName_.c_str(),
                          code);
        } else {
            std::snprintf(reason, sizeof reason, "%s was ended by a signal", childName_.c_str());
        }
        const bool shortOfFrames = options_.frames.has_value();
        End(status == QProcess::NormalExit && !shortOfFrames ? code : 1, reason);
    }

    void End(int exitCode, const char* reason) {
        if (ending_) {
            return;
        }
        ending_ = true;
        portNotifier_.setEnabled(false);
        if (child_.state() != QProcess::NotRunning) {
            child_.terminate();
            if (!child_.waitForFinished(kChildGraceMs)) {
                child_.kill();
                child_.waitForFinished(kChildGraceMs);
            }
        }
        state_.rate = rate_.Update(Clock::now(), state_.frames);
        console_.Final(state_);
        std::printf("frames %llu, dropped bytes %llu, out of step %llu times, pending bytes %zu\n",
                    static_cast<unsigned long long>(reception_.Frames()),
                    static_cast<unsigned long long>(reception_.DroppedBytes()),
                    static_cast<unsigned long long>(reception_.LostSync()),
                    reception_.PendingBytes());
        if (limitReached_) {
            std::printf("stopped after %llu frames\n",
                        static_cast<unsigned long long>(state_.frames));
        } else if (reason != nullptr) {
            std::printf("%s\n", reason);
        }
        std::fflush(stdout);
        window_.hide();
        // Queued, so that it also ends a loop that has not started yet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); },
            Qt::QueuedConnection);
    }

    const Options& options_;
    StandIn& port_;
    Reception reception_;
    halo::preview::PreviewState state_;
    halo::preview::RateMeter rate_;
    halo::preview::ConsoleView console_;
    halo::preview::PreviewWindow window_;
    QSocketNotifier portNotifier_;
    QSocketNotifier signalNotifier_;
    QProcess child_;
    std::string childName_;
    std::array<std::uint8_t, 65536> buffer_{};  // a whole datagram
    bool limitReached_ = false;
    bool ending_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fputs(kUsage, stderr);
        return kUsageExit;
    }
    const Options& options = *parsed;
    if (!CatchSignals()) {
        std::perror("led_preview: pipe2");
        return 1;
    }
    // Qt sees the preview's name only: COMMAND's arguments are not Qt's to take.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("led_preview"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The screen as the X11 capture sees it: the whole X screen, in device pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->virtualGeometry().size() * screen->devicePixelRatio();
    const halo::preview::ZoneMap zones =
        halo::preview::LoadZoneMap(options.config.c_str(), static_cast<std::uint32_t>(size.width()),
                                   static_cast<std::uint32_t>(size.height()));
    if (!zones.problem.empty()) {
        std::fprintf(stderr,
                     "led_preview: %s: the zones are shown evenly along their edges and frames "
                     "taken as %u bytes\n",
                     zones.problem.c_str(), static_cast<unsigned>(zones.frameLength));
    }

    StandIn port;
    port.kind = options.controller;
    port.name = options.controllerName;
    std::string error;
    if (!port.Open(error)) {
        std::fprintf(stderr, "led_preview: cannot open %s\n", error.c_str());
        return 1;
    }
    // The LED map of the same config.txt: where each zone's LEDs lie on the strip.
    const halo::ControllerSettings leds = halo::LoadControllerSettings(options.config.c_str());
    std::printf(
        "LED preview: virtual controller %s, %u-byte frames, zones from %s on a %dx%d "
        "screen\n",
        port.PortText().c_str(), static_cast<unsigned>(zones.frameLength), options.config.c_str(),
        size.width(), size.height());
    std::fflush(stdout);

    Preview preview(options, zones, port, leds.map);
    preview.ShowWindow();
    if (options.commandIndex >= 0) {
        preview.StartChild(argc, argv);
    }
    return QApplication::exec();
}
