// led_preview: a virtual LED controller with a live view of what it receives.
//
//   led_preview [--config FILE] [--frames N] [--child-output FILE] [-- COMMAND [ARG...]]
//
// Opens a pseudo-terminal in place of the controller's serial port and starts COMMAND with
// ARG... and "--port SLAVE" added (for example halovane), or, without COMMAND, prints the
// port's path and waits for a program to open it. Every byte that reaches the port is split
// into frames (0xFF, then the colour bytes); each frame's zone colours are drawn in a small
// window, around an outline of the screen where config.txt places the zones, and on standard
// output: redrawn in place on a terminal, a line a second at most elsewhere.
//
//   --config FILE        the settings the zones and the frame length come from (config.txt,
//                        the file the program reads from the same folder)
//   --frames N           ends after N frames and prints the last one
//   --child-output FILE  appends COMMAND's standard output and error to FILE instead of
//                        mixing them into the preview's lines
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

#include "tools/led_preview/console_view.h"
#include "tools/led_preview/frame_stream.h"
#include "tools/led_preview/preview_window.h"
#include "tools/led_preview/virtual_port.h"
#include "tools/led_preview/zone_map.h"

namespace {

using halo::preview::Clock;

constexpr char kUsage[] =
    "usage: led_preview [--config FILE] [--frames N] [--child-output FILE] "
    "[-- COMMAND [ARG...]]\n";
constexpr int kUsageExit = 2;
constexpr int kCannotStartExit = 127;
constexpr int kChildGraceMs = 3000;

struct Options {
    std::string config = "config.txt";
    std::optional<unsigned long long> frames;
    std::string childOutput;
    int commandIndex = -1;  // where COMMAND starts in argv; -1 for none
};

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

class Preview : public halo::preview::FrameSink {
  public:
    Preview(const Options& options, const halo::preview::ZoneMap& zones,
            halo::preview::VirtualPort& port)
        : options_(options),
          port_(port),
          stream_(zones.ColourBytes()),
          console_(zones, stdout, isatty(STDOUT_FILENO) == 1),
          window_(zones, state_, QString::fromStdString(port.Path())),
          portNotifier_(port.MasterFd(), QSocketNotifier::Read),
          signalNotifier_(g_signalPipe[0], QSocketNotifier::Read) {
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

    // Starts COMMAND with "--port SLAVE" added.
    void StartChild(int argc, char** argv) {
        QStringList arguments;
        for (int i = options_.commandIndex + 1; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        arguments << QStringLiteral("--port") << QString::fromStdString(port_.Path());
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
        state_.frames = stream_.Frames();
        state_.droppedBytes = stream_.DroppedBytes();
        state_.lostSync = stream_.LostSync();
        state_.rate = rate_.Update(now, state_.frames);
        console_.Frame(state_, now);
        window_.update();
        limitReached_ = options_.frames && state_.frames >= *options_.frames;
    }

  private:
    // Takes everything the port holds now.
    void ReadPort() {
        for (;;) {
            const ssize_t got = read(port_.MasterFd(), buffer_.data(), buffer_.size());
            if (got > 0) {
                stream_.Feed(
                    std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(got)),
                    *this);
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
                    static_cast<unsigned long long>(stream_.Frames()),
                    static_cast<unsigned long long>(stream_.DroppedBytes()),
                    static_cast<unsigned long long>(stream_.LostSync()), stream_.PendingBytes());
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
    halo::preview::VirtualPort& port_;
    halo::preview::FrameStream stream_;
    halo::preview::PreviewState state_;
    halo::preview::RateMeter rate_;
    halo::preview::ConsoleView console_;
    halo::preview::PreviewWindow window_;
    QSocketNotifier portNotifier_;
    QSocketNotifier signalNotifier_;
    QProcess child_;
    std::string childName_;
    std::array<std::uint8_t, 4096> buffer_{};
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

    halo::preview::VirtualPort port;
    std::string error;
    if (!port.Open(error)) {
        std::fprintf(stderr, "led_preview: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "LED preview: virtual controller %s, %u-byte frames, zones from %s on a %dx%d "
        "screen\n",
        port.Path().c_str(), static_cast<unsigned>(zones.frameLength), options.config.c_str(),
        size.width(), size.height());
    std::fflush(stdout);

    Preview preview(options, zones, port);
    preview.ShowWindow();
    if (options.commandIndex >= 0) {
        preview.StartChild(argc, argv);
    }
    return QApplication::exec();
}
