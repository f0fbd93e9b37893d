#pragma once
// Points the trace log at a file of the test's own and reads back the lines written, without
// their millisecond counts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/trace_log.h"

namespace halo::qt::testing {

class TracedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("halo_qt_trace_" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(path_);
        ::setenv("HALO_TRACE_LOG", path_.c_str(), 1);
        ReopenTraceLog();
    }
    void TearDown() override {
        ::unsetenv("HALO_TRACE_LOG");
        ReopenTraceLog();
        std::filesystem::remove(path_);
    }
    // The events traced so far, oldest first; and forgets them.
    std::vector<std::string> TakeEvents() {
        std::vector<std::string> events;
        std::ifstream in(path_);
        std::string line;
        int skip = skipped_;
        while (std::getline(in, line)) {
            if (skip > 0) {
                --skip;
                continue;
            }
            ++skipped_;
            const std::size_t space = line.find(' ');
            events.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return events;
    }

  private:
    std::filesystem::path path_;
    int skipped_ = 0;
};

}  // namespace halo::qt::testing
