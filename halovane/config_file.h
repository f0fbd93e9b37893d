#pragma once
// Loading config.txt into the LineTable.

#include "halovane/line_table.h"

namespace halo {

// Reads the file `path` (resolved against the current working directory when relative) into
// `table` by the line rules of LineSplitter; a file of more than LineTable::kCapacity lines
// keeps its first kCapacity lines and the rest is ignored.
//
// The file is opened for reading only and other readers may share it; on Windows the open
// fails when another process holds the file open for writing or without sharing it for
// reading (system error 32).
//
// Throws ConfigError when the file cannot be opened, read or closed, with the message
// "File not found" (system error 2), "Invalid filename" (3), "Too many open files" (4),
// "File access denied" (5, also for a folder of that name) or "I/O error N" for any other
// system error N.
void LoadConfigFile(const char* path, LineTable& table);

}  // namespace halo
