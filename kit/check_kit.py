#!/usr/bin/env python3
"""Checks the packed kit: exactly the files users get, programs that need no DLL beyond the
system's, and nothing from the test tooling (such as the stand-in driver library)."""

import struct
import sys
import zipfile

EXPECTED = {
    "halovane-kit/Halovane.exe", "halovane-kit/Tintcheck.exe", "halovane-kit/Halostart.exe",
    "halovane-kit/Halozones.exe",
    "halovane-kit/config.txt", "halovane-kit/user-guide.txt", "halovane-kit/LICENSE.txt",
    "halovane-kit/THIRD-PARTY.txt",
    "halovane-kit/resource/start.wav", "halovane-kit/resource/min_win.wav",
    "halovane-kit/resource/norm_win.wav", "halovane-kit/resource/close.wav",
    "halovane-kit/resource/hi.wav",
}
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll",
               "winmm.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll", "psapi.dll",
               "shlwapi.dll", "ucrtbase.dll", "comdlg32.dll", "ws2_32.dll"}


def imported_dlls(image):
    """Names of the DLLs a PE32+ image imports."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    import_rva = struct.unpack_from("<I", image, optional + 120)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            base = table + 40 * i
            size, address, _, raw = struct.unpack_from("<IIII", image, base + 8)
            if address <= rva < address + max(size, 1):
                return rva - address + raw
        raise ValueError("rva outside the sections")

    names = []
    entry = offset(import_rva)
    while True:
        fields = struct.unpack_from("<IIIII", image, entry)
        if fields[3] == 0:
            break
        start = offset(fields[3])
        names.append(image[start:image.index(b"\0", start)].decode().lower())
        entry += 20
    return names


def main():
    with zipfile.ZipFile(sys.argv[1]) as kit:
        files = {name for name in kit.namelist() if not name.endswith("/")}
        problems = []
        if files != EXPECTED:
            problems.append("missing %s, unexpected %s" % (sorted(EXPECTED - files),
                                                           sorted(files - EXPECTED)))
        for name in sorted(files):
            if name.endswith(".exe"):
                extra = set(imported_dlls(kit.read(name))) - SYSTEM_DLLS
                if extra:
                    problems.append("%s needs %s" % (name, sorted(extra)))
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("kit: %d files, programs need only system DLLs" % len(files))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
