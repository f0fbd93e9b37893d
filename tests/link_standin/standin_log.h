#pragma once
// Reads the lines the stand-in driver appended to its log since the reader was created.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace halo {

class StandinLog {
  public:
    StandinLog() : path_(PathFromEnvironment()) {
        std::ifstream file(path_, std::ios::binary | std::ios::ate);
        start_ = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    }

    const std::string& Path() const { return path_; }

    // The complete lines written since construction (or since the last call).
    std::vector<std::string> NewLines() {
        std::vector<std::string> lines;
        std::ifstream file(path_, std::ios::binary);
        if (!file) {
            return lines;
        }
        file.seekg(start_);
        std::string line;
        while (std::getline(file, line)) {
            if (file.eof()) {
                break;  // no LF yet: not a complete line
            }
            lines.push_back(line);
            start_ = static_cast<std::streamoff>(file.tellg());
        }
        return lines;
    }

  private:
    static std::string PathFromEnvironment() {
        const char* path = std::getenv("HALO_STANDIN_LOG");
        return path != nullptr ? path : "";
    }

    std::string path_;
    std::streamoff start_ = 0;
};

}  // namespace halo
