#pragma once
// An optional line log of what a program does on its platform (boxes, sounds, icon, window and
// timer changes), read by the end-to-end suites and useful for diagnosis. It is written only
// when the environment variable HALO_TRACE_LOG names a file; otherwise every call returns at
// once. Each line is "<milliseconds> <text>\n", flushed as it is written, so a reader sees
// every line of a program that is killed. The milliseconds come from a monotonic clock with an
// unspecified origin: they order lines and measure gaps, nothing more.
//
// The programs write the log from their one window thread only. Writing a line allocates
// nothing (the file's buffer is made when the first line is written), so a frame tick may
// trace.
//
// The lines themselves are named in common/trace_events.h; platform layers call those rather
// than TraceLine, so that every layer writes the same texts.

#include <initializer_list>
#include <string_view>

namespace halo {

// True when HALO_TRACE_LOG named a file that could be opened for appending.
bool TraceEnabled();

// Writes one line: the clock's milliseconds, a space, then `parts` one after the other.
void TraceLine(std::initializer_list<std::string_view> parts);

// Closes the log and reads HALO_TRACE_LOG afresh at the next line. The log is otherwise opened
// once, at the first line, and kept open to the end of the process.
void ReopenTraceLog();

}  // namespace halo
