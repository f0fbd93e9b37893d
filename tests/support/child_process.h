#pragma once
// Helper programs the Linux layer's tests run beside themselves (an X server, a D-Bus daemon,
// a mock login manager): started beside the test, ended and reaped when the test ends, and
// killed by the system should the test program die first.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace halo::testing {

class ChildProcess {
  public:
    struct Launch {
        std::vector<std::string> arguments;  // arguments[0] is searched in PATH
        // Added to (or replacing in) this process's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        // When not negative, the child's file descriptor `reportFd` is the write end of a pipe
        // whose text ReadReport returns (1: the child's standard output).
        int reportFd = -1;
        // Whether the child's standard input is a pipe that Send writes to (else /dev/null).
        bool input = false;
    };

    explicit ChildProcess(const Launch& launch) {
        // Everything the child needs is prepared here: between fork and exec it makes only
        // system calls.
        const std::string program = FindProgram(launch.arguments.at(0));
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            bool replaced = false;
            for (const auto& [name, value] : launch.environment) {
                replaced = replaced || text.rfind(name + "=", 0) == 0;
            }
            if (!replaced) {
                environment.push_back(text);
            }
        }
        for (const auto& [name, value] : launch.environment) {
            environment.push_back(name + "=" + value);
        }
        std::vector<char*> argv;
        for (const std::string& argument : launch.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        int pipeEnds[2] = {-1, -1};
        if (launch.reportFd >= 0 && pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return;
        }
        int inputEnds[2] = {-1, -1};
        if (launch.input && pipe2(inputEnds, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The helper ends with the test program, also when that one dies early.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (pipeEnds[1] >= 0) {
                dup2(pipeEnds[1], launch.reportFd);  // dup2 clears close-on-exec
            }
            if (inputEnds[0] >= 0) {
                dup2(inputEnds[0], 0);
            }
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pipeEnds[1] >= 0) {
            close(pipeEnds[1]);
            report_ = pipeEnds[0];
        }
        if (inputEnds[0] >= 0) {
            close(inputEnds[0]);
            input_ = inputEnds[1];
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ~ChildProcess() {
        Stop();
        if (report_ >= 0) {
            close(report_);
        }
        if (input_ >= 0) {
            close(input_);
        }
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Writes the text to the child's standard input (Launch::input); false when it cannot.
    bool Send(const std::string& text) {
        std::size_t sent = 0;
        while (input_ >= 0 && sent < text.size()) {
            const ssize_t wrote = write(input_, text.data() + sent, text.size() - sent);
            if (wrote <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(wrote);
        }
        return input_ >= 0;
    }

    // The next line the child writes to its report descriptor (without its newline), waiting at
    // most `timeout`; empty when none came. Text after the line is kept for the next call.
    std::string ReadReport(std::chrono::milliseconds timeout) {
        std::string& text = reported_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (report_ >= 0 && text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{report_, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            char buffer[256];
            const ssize_t got = read(report_, buffer, sizeof buffer);
            if (got <= 0) {
                return {};
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string line = text.substr(0, text.find('\n'));
        text.erase(0, line.size() + 1);
        return line;
    }

    // Ends the child (SIGTERM, SIGKILL after two seconds) and reaps it.
    void Stop(int signal = SIGTERM) {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

  private:
    // The file `name` names in PATH (a name with a slash as it is).
    static std::string FindProgram(const std::string& name) {
        const char* path = std::getenv("PATH");
        if (name.find('/') != std::string::npos || path == nullptr) {
            return name;
        }
        std::string folders = path;
        for (std::size_t start = 0; start <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            start = end + 1;
        }
        return name;
    }

    pid_t pid_ = -1;
    int report_ = -1;
    int input_ = -1;
    std::string reported_;  // read from the report descriptor, not yet returned
};

// A private Xvfb server on a free display number, for as long as the object lives.
class PrivateXServer {
  public:
    // `screen` as Xvfb's "-screen 0" takes it, for example "320x200x24".
    explicit PrivateXServer(const std::string& screen, std::vector<std::string> extra = {})
        : process_(MakeLaunch(screen, std::move(extra))) {
        const std::string number = process_.ReadReport(std::chrono::seconds(30));
        if (!number.empty()) {
            number_ = number;
        }
    }

    bool Running() const { return !number_.empty(); }
    // ":N"
    std::string Name() const { return ":" + number_; }
    // The same server reached over TCP, as a remote client reaches it.
    std::string TcpName() const { return "127.0.0.1:" + number_; }
    void Kill() { process_.Stop(SIGKILL); }

  private:
    static ChildProcess::Launch MakeLaunch(const std::string& screen,
                                           std::vector<std::string> extra) {
        constexpr int kDisplayFd = 101;
        ChildProcess::Launch launch;
        // -noreset: the server would otherwise start over whenever its last client leaves,
        // refusing connections for a moment.
        launch.arguments = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-noreset"};
        launch.arguments.insert(launch.arguments.end(), {"-screen", "0", screen});
        for (std::string& argument : extra) {
            launch.arguments.push_back(std::move(argument));
        }
        launch.reportFd = kDisplayFd;
        return launch;
    }

    ChildProcess process_;
    std::string number_;
};

}  // namespace halo::testing
