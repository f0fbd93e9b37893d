/*
 * Scans the arguments once from left to right for both spellings of the port option. Each match
 * either records its path, replacing an earlier one, or marks the path as missing. A missing mark
 * wins over any path found before or after it.
 */
#include "link/driver_choice.h"

namespace halo {

namespace {

constexpr std::string_view kPortOption = "--port";
constexpr std::string_view kPortOptionWithValue = "--port=";

}  // namespace

DriverArguments ParseDriverArguments(int argc, const char* const* argv) {
    DriverArguments result;
    bool missing = false;
    // The scan also ends at a null entry that comes before argc.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        std::string_view path;
        if (argument == kPortOption) {
            if (i + 1 < argc && argv[i + 1] != nullptr) {
                const std::string_view next = argv[i + 1];
                // An empty next argument, or one starting with '-', is not taken as the path, so
                // the bare option counts as missing.
                if (!next.empty() && next.front() != '-') {
                    path = next;
                    ++i;
                }
            }
        } else if (argument.starts_with(kPortOptionWithValue)) {
            path = argument.substr(kPortOptionWithValue.size());
        } else {
            continue;
        }
        if (path.empty()) {
            missing = true;
        } else {
            result.state = DriverArguments::State::Port;
            result.port = path;
        }
    }
    if (missing) {
        result.state = DriverArguments::State::MissingPortPath;
        result.port = {};
    }
    return result;
}

}  // namespace halo
