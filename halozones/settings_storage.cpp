/*
 * Reads a whole file through halo::ReadOnlyFile in 64 KiB chunks, stopping when a read returns
 * zero bytes. If a halo::ConfigError is thrown while opening, reading or closing, ok stays false,
 * bytes is emptied so no partial content is kept, and the error's text is stored.
 */
#include "halozones/settings_storage.h"

#include <array>

#include "halovane/config_error.h"
#include "halovane/read_only_file.h"

namespace halozones {

ReadOutcome ReadWholeFile(const std::string& path) {
    ReadOutcome outcome;
    try {
        halo::ReadOnlyFile file(path.c_str());
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            const std::size_t got = file.Read(buffer.data(), buffer.size());
            if (got == 0) {
                break;
            }
            outcome.bytes.append(buffer.data(), got);
        }
        file.Close();
        outcome.ok = true;
    } catch (const halo::ConfigError& error) {
        outcome.bytes.clear();
        outcome.error = error.what();
    }
    return outcome;
}

}  // namespace halozones
