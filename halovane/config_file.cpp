/*
 * Reads the file in 64 KiB chunks and hands each chunk to a LineSplitter, which fills the table.
 * The loop runs until the splitter reports it is done. Close is called explicitly once reading
 * stops.
 */
#include "halovane/config_file.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "halovane/line_splitter.h"
#include "halovane/read_only_file.h"

namespace halo {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

void LoadConfigFile(const char* path, LineTable& table) {
    ReadOnlyFile file(path);
    LineSplitter splitter(table);
    std::vector<char> buffer(kChunkSize);
    while (!splitter.Done()) {
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        // A zero-byte read marks the end of the file and tells the splitter to finish.
        if (got == 0) {
            splitter.Finish();
        } else {
            splitter.Feed(std::string_view(buffer.data(), got));
        }
    }
    file.Close();
}

}  // namespace halo
