#pragma once
// How the zone editor reads and writes config.txt. The editor's document talks to the
// SettingsStorage interface (tests give it a fake); SystemSettingsStorage is the real one:
// reading goes through Halovane's own halo::ReadOnlyFile (so a file Halovane cannot open gets
// Halovane's box text), writing through WriteWholeFile, whose system half lives in
// settings_write_posix.cpp or settings_write_win32.cpp (the build picks one).

#include <string>
#include <string_view>

namespace halozones {

struct ReadOutcome {
    bool ok = false;
    std::string bytes;  // the whole file when ok
    // When not ok: Halovane's text for the failure, without full stop ("File not found",
    // "File access denied", "I/O error 32", ...).
    std::string error;
};

// Which step of a whole-file write failed.
enum class WriteStep {
    None,
    KeepBackup,      // keeping the old file as <path>.bak
    WriteTemporary,  // making, writing or flushing the temporary file beside the target
    Replace,         // putting the temporary file in the target's place (or the target is
                     // read-only)
};

struct WriteOutcome {
    WriteStep failed = WriteStep::None;
    std::string reason;  // the system's text for the failure
    bool ok() const { return failed == WriteStep::None; }
};

class SettingsStorage {
  public:
    virtual ~SettingsStorage() = default;
    virtual ReadOutcome Read(const std::string& path) = 0;
    // Writes `bytes` as the whole new content of `path` (see WriteWholeFile).
    virtual WriteOutcome Write(const std::string& path, std::string_view bytes) = 0;
};

// The whole file, read with Halovane's halo::ReadOnlyFile.
ReadOutcome ReadWholeFile(const std::string& path);

// Writes `bytes` as the whole new content of `path` so that a crash or a full disk never
// leaves a broken file: the bytes go to a temporary file in the same folder (`path` + ".new"),
// which is flushed to the disk and then renamed over `path` in one step. When `path` already
// exists its old content is first kept as a copy, `path` + ".bak" (an older .bak is replaced),
// and its permissions carry over to the new file; a read-only `path` is not replaced. On
// failure the temporary file is removed and `path` is as it was. On POSIX a `path` that is a
// symbolic link (a dotfiles setup) is followed: the file it points to is written, the link stays
// a link, and the .bak and the temporary file lie beside the file pointed to.
WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes);

class SystemSettingsStorage final : public SettingsStorage {
  public:
    ReadOutcome Read(const std::string& path) override { return ReadWholeFile(path); }
    WriteOutcome Write(const std::string& path, std::string_view bytes) override {
        return WriteWholeFile(path, bytes);
    }
};

}  // namespace halozones
