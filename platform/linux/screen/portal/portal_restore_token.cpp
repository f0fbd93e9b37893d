/*
 * Keeps the portal's restore token in one file: reading trims it and rejects anything the portal
 * could not have made, writing replaces the file, and removing drops it.
 */
#include "platform/linux/screen/portal/portal_restore_token.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/linux/system/posix_files.h"

namespace halo::linux_layer {

namespace {

// A restore token longer than this is not one the portal made.
constexpr std::size_t kMaxTokenLength = 1024;

}  // namespace

std::string ReadRestoreToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file gives "", the same as having no token.
    if (!in) {
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t';
    };
    // Trims trailing white space, then leading white space. For example, " abc\n" becomes "abc".
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const auto first = std::find_if_not(
        text.begin(), text.end(), [&](char c) { return isSpace(static_cast<unsigned char>(c)); });
    text.erase(text.begin(), first);
    // Any byte below 0x20 that is left inside the token rejects it. For example, "a\tb" gives "".
    if (text.size() > kMaxTokenLength || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) {
        return {};
    }
    return text;
}

void WriteRestoreToken(const std::filesystem::path& file, const std::string& token) {
    // The newline added here is trimmed off again by ReadRestoreToken.
    const int error = WriteFileWhole(file.string(), token + "\n", 0600, ExistingFile::Replace);
    if (error != 0) {
        std::fprintf(stderr,
                     "halovane: cannot keep the screen-sharing permission in %s (%s); "
                     "the next start asks again.\n",
                     file.c_str(), ErrnoText(error).c_str());
    }
}

void RemoveRestoreToken(const std::filesystem::path& file) {
    // The error is ignored, so a missing file is not a failure.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace halo::linux_layer
