#pragma once
// The desktop portal's restore token, kept in a file of the settings folder so that the next
// run's screen cast can skip the consent dialog. The token is good for one restore: each start
// keeps the new one, or drops the used one when the portal gave none.
#ifndef HALO_PORTAL_SOURCE_PRIVATE
#error "portal_restore_token.h is private to the portal source (platform/linux/screen/portal)"
#endif

#include <filesystem>
#include <string>

namespace halo::linux_layer {

// The token kept in `file`, or "" when there is none or the file does not hold one the portal
// can have made (too long, or with control characters). Surrounding white space is dropped.
std::string ReadRestoreToken(const std::filesystem::path& file);

// Replaces `file` with `token` (mode 0600, atomically: a reader sees the old token or the new
// one, never a part). When it cannot, says so on standard error: the next start asks again.
void WriteRestoreToken(const std::filesystem::path& file, const std::string& token);

// Removes the token file; harmless when there is none.
void RemoveRestoreToken(const std::filesystem::path& file);

}  // namespace halo::linux_layer
