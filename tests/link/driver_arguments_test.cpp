// Reading --port from a program's arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/driver_choice.h"

namespace halo {
namespace {

using State = DriverArguments::State;

struct ArgumentsCase {
    std::vector<const char*> arguments;  // after the program's name
    State state;
    std::string port;
};

TEST(DriverArguments, PortIsReadInBothFormsAndAMissingPathIsAnError) {
    const std::vector<ArgumentsCase> cases = {
        {{}, State::NoPort, ""},
        {{"--verbose", "config.txt"}, State::NoPort, ""},
        {{"--port", "/dev/ttyUSB0"}, State::Port, "/dev/ttyUSB0"},
        {{"--port=/dev/ttyACM1"}, State::Port, "/dev/ttyACM1"},
        {{"-x", "--port", "/dev/pts/4", "more"}, State::Port, "/dev/pts/4"},
        // Given twice: the last one counts.
        {{"--port", "/dev/ttyUSB0", "--port=/dev/ttyUSB1"}, State::Port, "/dev/ttyUSB1"},
        // The path is missing: last argument, empty, or another option in its place.
        {{"--port"}, State::MissingPortPath, ""},
        {{"--port="}, State::MissingPortPath, ""},
        {{"--port", ""}, State::MissingPortPath, ""},
        {{"--port", "--verbose"}, State::MissingPortPath, ""},
        {{"--port", "/dev/ttyUSB0", "--port"}, State::MissingPortPath, ""},
        // Options end at "--"; look-alikes are not the option.
        {{"--", "--port", "/dev/ttyUSB0"}, State::NoPort, ""},
        {{"--ports", "/dev/ttyUSB0"}, State::NoPort, ""},
        {{"-port", "/dev/ttyUSB0"}, State::NoPort, ""},
    };
    for (const ArgumentsCase& c : cases) {
        std::vector<const char*> argv = {"halovane"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string trace;
        for (const char* argument : c.arguments) {
            trace += std::string("[") + argument + "]";
        }
        SCOPED_TRACE(trace);
        const DriverArguments parsed =
            ParseDriverArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.state, c.state);
        EXPECT_EQ(parsed.port, c.port);
    }
}

TEST(DriverArguments, ProgramNameAloneOrNoArgumentsAtAll) {
    const char* only[] = {"--port"};  // argv[0] is the program, never an option
    EXPECT_EQ(ParseDriverArguments(1, only).state, State::NoPort);
    EXPECT_EQ(ParseDriverArguments(0, nullptr).state, State::NoPort);
}

}  // namespace
}  // namespace halo
