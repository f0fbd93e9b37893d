// The Linux programs' command line: --port PATH, --monitor NAME, --help, and everything else
// refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/driver_choice.h"
#include "platform/linux/ui/program_start.h"

namespace halo::qt {
namespace {

// Checks how the Linux programs read their command line through ParseCommandLine, WantsHelp and
// AnswerEarly, with each case table run in a loop. Argv puts the program's name in front of each
// case's arguments, and Joined labels the case in the failure trace. A parsed CommandLine is
// compared on port and monitor only when it is valid, and on error only when it is not. Across the
// cases, a later --port or --monitor replaces an earlier one, and "--" ends the options.
// AnswerEarly returns -1 when the program should go on.
std::vector<const char*> Argv(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {"halovane"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Brackets each argument so that an empty one still shows in the trace: {"--monitor", ""} becomes
// "[--monitor][]".
std::string Joined(const std::vector<const char*>& arguments) {
    std::string text;
    for (const char* argument : arguments) {
        text += std::string("[") + argument + "]";
    }
    return text;
}

// Only one of port and error is checked for a case, chosen by valid; the unchecked field is left
// empty in the table.
struct CommandLineCase {
    std::vector<const char*> arguments;  // after the program's name
    bool valid;
    std::string port;
    std::string error;  // for an invalid one
};

TEST(CommandLine, TakesThePortInBothFormsAndRefusesAnythingElse) {
    // The same text is expected for a bare --port, for an empty value after "=", and for a
    // following argument that is itself an option.
    const std::string missing(kMissingPortPathText);
    const std::vector<CommandLineCase> cases = {
        {{}, true, "", ""},
        {{"--port", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0", ""},
        {{"--port=/dev/ttyACM1"}, true, "/dev/ttyACM1", ""},
        {{"--port", "/dev/ttyUSB0", "--port=/dev/pts/3"}, true, "/dev/pts/3", ""},
        {{"--"}, true, "", ""},
        {{"--port"}, false, "", missing},
        {{"--port="}, false, "", missing},
        {{"--port", "--verbose"}, false, "", missing},
        {{"--verbose"},
         false,
         "",
         "Unknown argument \"--verbose\"; the program takes --port PATH and --help"},
        {{"--port", "/dev/ttyUSB0", "config.txt"},
         false,
         "",
         "Unknown argument \"config.txt\"; the program takes --port PATH and --help"},
        // After "--" nothing is an option, and the programs take no other arguments.
        {{"--", "--port", "/dev/ttyUSB0"},
         false,
         "",
         "Unknown argument \"--port\"; the program takes --port PATH and --help"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const std::vector<const char*> argv = Argv(c.arguments);
        // argc counts the program's name, so {"--port", "/dev/ttyUSB0"} is passed as argc 3.
        const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed.port, c.port);
        } else {
            EXPECT_EQ(parsed.error, c.error);
        }
    }
}

// The flag passed as the third argument decides whether --monitor is accepted, and whether the
// error text lists it among the options.
TEST(CommandLine, TheMonitorInBothFormsWhereTheProgramTakesIt) {
    const std::string missing(kMissingMonitorNameText);
    // This suffix appears only when the program takes --monitor; otherwise the list ends "--port
    // PATH and --help".
    const std::string takes = "; the program takes --port PATH, --monitor NAME and --help";
    const struct {
        std::vector<const char*> arguments;
        bool takesMonitor;
        bool valid;
        std::string port;
        std::string monitor;
        std::string error;  // for an invalid one
    } cases[] = {
        {{"--monitor", "DP-1"}, true, true, "", "DP-1", ""},
        {{"--monitor=HDMI-A-1"}, true, true, "", "HDMI-A-1", ""},
        {{"--monitor", "DP-1", "--monitor=DP-2"}, true, true, "", "DP-2", ""},
        {{"--port", "/dev/ttyUSB0", "--monitor", "DP-1"}, true, true, "/dev/ttyUSB0", "DP-1", ""},
        {{"--monitor=DP-1", "--port=/dev/ttyACM0"}, true, true, "/dev/ttyACM0", "DP-1", ""},
        {{}, true, true, "", "", ""},
        {{"--monitor"}, true, false, "", "", missing},
        {{"--monitor="}, true, false, "", "", missing},
        {{"--monitor", ""}, true, false, "", "", missing},
        {{"--monitor", "--port", "/dev/ttyUSB0"}, true, false, "", "", missing},
        {{"--monitor", "DP-1", "--monitor"}, true, false, "", "", missing},
        // A missing port path is reported first.
        {{"--monitor", "--port"}, true, false, "", "", std::string(kMissingPortPathText)},
        {{"--monitor", "DP-1", "extra"}, true, false, "", "", "Unknown argument \"extra\"" + takes},
        {{"--", "--monitor", "DP-1"},
         true,
         false,
         "",
         "",
         "Unknown argument \"--monitor\"" + takes},
        // A program that does not read the screen does not take it.
        {{"--monitor", "DP-1"},
         false,
         false,
         "",
         "",
         "Unknown argument \"--monitor\"; the program takes --port PATH and --help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const std::vector<const char*> argv = Argv(c.arguments);
        // Each case supplies its own takesMonitor, so the same arguments can be valid for one
        // program and refused by another.
        const CommandLine parsed =
            ParseCommandLine(static_cast<int>(argv.size()), argv.data(), c.takesMonitor);
        EXPECT_EQ(parsed.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed.port, c.port);
            EXPECT_EQ(parsed.monitor, c.monitor);
        } else {
            EXPECT_EQ(parsed.error, c.error);
        }
    }
}

// Only an exact "--help" or "-h" before any "--" counts as a request for help. A valid --port
// ahead of it does not stop it, and "--helpful" does not match.
TEST(CommandLine, HelpIsAskedForBeforeAnyDoubleDash) {
    const struct {
        std::vector<const char*> arguments;
        bool help;
    } cases[] = {
        {{"--help"}, true}, {{"-h"}, true},         {{"--port", "/dev/ttyUSB0", "--help"}, true},
        {{}, false},        {{"--helpful"}, false}, {{"--", "--help"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const std::vector<const char*> argv = Argv(c.arguments);
        EXPECT_EQ(WantsHelp(static_cast<int>(argv.size()), argv.data()), c.help);
    }
}

TEST(CommandLine, AnsweredBeforeTheApplicationObjectExists) {
    // A single ProgramInfo is shared by every case, so only the arguments differ from one case to
    // the next.
    const ProgramInfo program = {"halovane", "", "", true};
    const struct {
        std::vector<const char*> arguments;
        // -1 is expected when the program should carry on. Otherwise the value is the exit code
        // the program returns before it continues.
        int exit;  // -1: the program goes on
    } cases[] = {
        {{}, -1},
        {{"--version"}, 0},
        {{"--port", "ddp:192.168.1.50", "--monitor", "DP-1"}, -1},
        {{"--port=adalight:/dev/ttyACM0@115200"}, -1},
        {{"-platform", "offscreen"}, -1},  // Qt's own, left for it
        {{"--verbose"}, kBadCommandLineExit},
        {{"--port", "artnet:10.0.0.2"}, kBadCommandLineExit},
        {{"--port", "awa:/dev/ttyUSB0@fast"}, kBadCommandLineExit},
        {{"--port"}, kBadCommandLineExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const std::vector<const char*> argv = Argv(c.arguments);
        // Port values with the ddp: and adalight: prefixes pass, and so does Qt's own -platform.
        // An unknown option, an artnet: port, an "@fast" rate and a bare --port each give
        // kBadCommandLineExit.
        EXPECT_EQ(AnswerEarly(program, static_cast<int>(argv.size()), argv.data()), c.exit);
    }
}

}  // namespace
}  // namespace halo::qt
