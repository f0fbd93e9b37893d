#!/usr/bin/env python3
"""Live console view of the frames a program sends through the stand-in driver.

Follows the stand-in's log file and prints one line per frame: its number, the sync byte, and
every zone's colour as a coloured block with its hex value. Other driver calls are printed as
they happen (opens, setup, failures). Ends when the process with the given pid ends, or on
Ctrl-C, or after N frames with --frames N (the last one is printed).

    frame_view.py [--frames N] LOG_FILE [PID]
"""

import os
import sys
import time

ZONES = ["Right", "Left", "Top", "Bottom", "Right1", "Left1", "Top1", "Bottom1",
         "Right2", "Left2", "Top2", "Bottom2", "Right3", "Left3"]


def alive(pid):
    if pid is None:
        return True
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def describe(line, number, colour):
    name, *fields = line.split(" ")
    values = dict(field.split("=", 1) for field in fields if "=" in field)
    if name != "FT_Write":
        return None if name == "FT_GetQueueStatus" and values.get("status") == "0" else line
    data = bytes.fromhex(values.get("bytes", ""))
    parts = ["frame %6d  %d bytes  sync %02X" % (number, len(data), data[0] if data else 0)]
    for slot in range(14):
        triple = data[1 + 3 * slot:4 + 3 * slot]
        if len(triple) < 3:
            break
        r, g, b = triple
        block = "\x1b[48;2;%d;%d;%dm  \x1b[0m" % (r, g, b) if colour else ""
        parts.append("%s%s %02X%02X%02X" % (block, ZONES[slot], r, g, b))
    if values.get("status") != "0":
        parts.append("status=" + values.get("status", "?"))
    return "  ".join(parts)


def main():
    args = sys.argv[1:]
    limit = None
    if args[:1] == ["--frames"]:
        limit, args = int(args[1]), args[2:]
    path = args[0]
    pid = int(args[1]) if len(args) > 1 else None
    colour = sys.stdout.isatty()
    frames = 0
    while not os.path.exists(path):
        if not alive(pid):
            return
        time.sleep(0.2)
    with open(path, encoding="latin-1") as log:
        pending = ""
        while True:
            chunk = log.readline()
            if not chunk:
                if not alive(pid):
                    break
                time.sleep(0.05)
                continue
            pending += chunk
            if not pending.endswith("\n"):
                continue
            line, pending = pending.strip(), ""
            if line.startswith("FT_Write"):
                frames += 1
            text = describe(line, frames, colour)
            if text:
                print(text, flush=True)
            if limit is not None and frames >= limit:
                print("stopped after %d frames" % frames, flush=True)
                break


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
