/*
 * Checks that AppendFullStop adds a full stop only when the last byte, read as unsigned, is above
 * '.' (46), leaving empty text unchanged. Also checks that ConfigError is caught as std::exception
 * and carries its message.
 */
#include "halovane/config_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace halo {
namespace {

struct FullStopCase {
    std::string message;
    std::string shown;
};

TEST(AppendFullStop, AddsAFullStopAfterCodesAboveTheFullStop) {
    const FullStopCase cases[] = {
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"'' is not a valid integer value", "'' is not a valid integer value."},
        {"ends in a quote'", "ends in a quote'"},   // "'" is 39
        {"ends in a slash/", "ends in a slash/."},  // "/" is 47, just above "." (46)
        {"0", "0."},
        {"ends in a high byte\xC4", "ends in a high byte\xC4."},  // compared as unsigned
        {"ends in DEL\x7f", "ends in DEL\x7f."},
        {"Already ends in a full stop.", "Already ends in a full stop."},
        {"ends in a dash-", "ends in a dash-"},  // "-" is 45
        {"ends in a space ", "ends in a space "},
        {"ends in a bang!", "ends in a bang!"},
        {"", ""},
    };
    for (const FullStopCase& c : cases) {
        EXPECT_EQ(AppendFullStop(c.message), c.shown) << "message: " << c.message;
    }
}

TEST(ConfigError, CaughtAsStdExceptionWithItsMessage) {
    try {
        throw ConfigError("File access denied");
    } catch (const std::exception& error) {
        EXPECT_EQ(AppendFullStop(error.what()), "File access denied.");
        // Returning from the handler skips the FAIL below, which runs only if no handler caught
        // the throw.
        return;
    }
    FAIL() << "not caught as std::exception";
}

}  // namespace
}  // namespace halo
