#pragma once
// Settings files in memory for the zone editor's tests: a path that is not there reads as
// Halovane's "File not found", a write fails as `writeFailure` says (when it is not ok), and
// the writes that succeeded are counted.

#include <map>
#include <string>
#include <string_view>

#include "halozones/settings_storage.h"

namespace halozones {

class MemoryStorage : public SettingsStorage {
  public:
    ReadOutcome Read(const std::string& path) override {
        const auto found = files.find(path);
        if (found == files.end()) {
            return {false, {}, "File not found"};
        }
        return {true, found->second, {}};
    }
    WriteOutcome Write(const std::string& path, std::string_view bytes) override {
        if (!writeFailure.ok()) {
            return writeFailure;
        }
        files[path] = std::string(bytes);
        ++writes;
        return {};
    }
    std::map<std::string, std::string> files;
    WriteOutcome writeFailure;
    int writes = 0;
};

}  // namespace halozones
