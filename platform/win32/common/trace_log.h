#pragma once
// An optional line log of what a Windows program does on its platform (boxes, sounds, icon,
// window and timer changes), for end-to-end tests and diagnosis. It is written only when the
// environment variable HALO_TRACE_LOG names a file; otherwise every call returns at once.

namespace halo::win32 {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Trace(const char* format, ...);

bool TraceEnabled();

}  // namespace halo::win32
