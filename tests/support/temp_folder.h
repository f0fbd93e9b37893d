#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// test ends.

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace halo::testing {

class TempFolder {
  public:
    TempFolder() {
        static std::atomic<unsigned> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info != nullptr ? info->name() : "test";
        for (char& c : name) {  // parameterised tests are named "Test/Case"
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    ("halo-" + name + "-" + std::to_string(stamp) + "-" + std::to_string(serial++));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_ / "config.txt", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }

    // Full path of `name` inside the folder, as the narrow text LoadConfigFile takes.
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    // Writes `bytes` exactly as given (no newline translation) and returns the file's path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        EXPECT_TRUE(out) << "cannot write " << file;
        return file;
    }

  private:
    std::filesystem::path path_;
};

// A TempFolder that is the current folder while it lives (where a program reads config.txt).
class WorkingFolder : public TempFolder {
  public:
    WorkingFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(Path());
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

}  // namespace halo::testing
