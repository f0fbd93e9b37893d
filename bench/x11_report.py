#!/usr/bin/env python3
"""Runs halo_x11_bench on a private 1920x1080x24 Xvfb (which it paints with its picture) and
prints the Linux tick's figures: each benchmark's median, its share of a 43-byte frame's wire
time and of the 20 ms period, and its ratio to the memcpy of the same zones measured in the same
run.

    x11_report.py BENCH_BINARY JSON_OUT [--repetitions N] [-- Google Benchmark flags]

Also imported by linux_bench.py."""

import argparse
import json
import os
import subprocess
import sys

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "soak_linux"))
import measured_session as ls  # noqa: E402

WIRE_MS = 43 * 10 / 115200 * 1000  # 43 bytes of 10 bits (start, 8 data, stop) at 115200 baud
PERIOD_MS = 20.0                    # TimerFrame of the shipped config.txt
SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
ORDER = ["X11Tick/Shm", "X11Tick/GetImage", "X11Capture/Shm", "X11FullScreen/Shm", "ZonesReduce",
         "ZonesMemcpy"]
WHAT = {
    "X11Tick/Shm": "the tick: 14 MIT-SHM copies + ReduceBlock",
    "X11Tick/GetImage": "the tick through GetImage (no shared memory)",
    "X11Capture/Shm": "the 14 MIT-SHM copies alone",
    "X11FullScreen/Shm": "one full-screen MIT-SHM copy + 14 ReduceBlock",
    "ZonesReduce": "the 14 ReduceBlock alone",
    "ZonesMemcpy": "memcpy of the 14 zones (yardstick)",
}


def run(binary, display, json_path, repetitions, extra=()):
    """Runs the benchmarks on `display`, keeps the JSON in `json_path`; the parsed JSON."""
    with open(json_path, "w") as out:
        subprocess.run([binary, "--benchmark_repetitions=%d" % repetitions,
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true",
                        "--benchmark_format=json", *extra],
                       env=dict(os.environ, DISPLAY=display), stdout=out, check=True)
    with open(json_path) as f:
        return json.load(f)


def medians(data):
    """{name without the size: (seconds, pixels per second, size, CPU seconds of the bench
    process)} of the median aggregates."""
    found = {}
    # One repetition gives no aggregates: its single run is the median then.
    wanted = "aggregate" if any(b.get("run_type") == "aggregate" for b in data["benchmarks"]) \
        else "iteration"
    for b in data["benchmarks"]:
        if b.get("run_type") != wanted or b.get("error_occurred"):
            continue
        if wanted == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = b["run_name"].removesuffix("/real_time").split("/")
        found["/".join(parts[:-2])] = (b["real_time"] * SCALE[b["time_unit"]],
                                       b.get("items_per_second", 0.0), "x".join(parts[-2:]),
                                       b["cpu_time"] * SCALE[b["time_unit"]])
    return found


def errors(data):
    return sorted({b["run_name"] + ": " + b.get("error_message", "")
                   for b in data["benchmarks"] if b.get("error_occurred")})


def table(header, rows, text_columns=1):
    """A Markdown table: the first `text_columns` columns left-aligned, the others
    right-aligned."""
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) if i < text_columns else str(c).rjust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    lines = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    return "\n".join(lines + [line(cells) for cells in rows]) + "\n"


def report(data):
    """The table of the X11 benchmarks as text."""
    found = medians(data)
    if not found:
        return "no X11 benchmark figures\n" + "\n".join(errors(data)) + "\n"
    size = next(iter(found.values()))[2]
    memcpy = found.get("ZonesMemcpy", (0, 0, "", 0))[0]
    rows = []
    for name in ORDER:
        if name not in found:
            continue
        seconds, pixels, _, cpu = found[name]
        rows.append([name, WHAT[name], "%.1f us" % (seconds * 1e6), "%.1f us" % (cpu * 1e6),
                     "%.1f%%" % (100 * seconds * 1e3 / WIRE_MS),
                     "%.2f%%" % (100 * seconds * 1e3 / PERIOD_MS),
                     "%.2f" % (seconds / memcpy) if memcpy else "-",
                     "%.2f" % (pixels / 1e9)])
    ctx = data.get("context", {})
    text = ("Linux tick against Xvfb %s, 14 zones of the shipped config.txt (medians of %s; "
            "wire time of a 43-byte frame %.2f ms)\n"
            % (size, ctx.get("repetitions", data["benchmarks"][0].get("repetitions", "?")),
               WIRE_MS))
    # The time is wall time: it includes the X server's copy, made in the server's process
    # while this one waits; "CPU here" is this process's own CPU time in the same runs.
    text += table(["benchmark", "what", "median", "CPU here", "share of wire time",
                   "share of 20 ms",
                   "/ memcpy of the zones", "Gpixel/s"], rows, text_columns=2)
    tick, full = found.get("X11Tick/Shm"), found.get("X11FullScreen/Shm")
    if tick and full:
        text += ("full-screen copy / tick: %.2f; GetImage tick / MIT-SHM tick: %s\n"
                 % (full[0] / tick[0], "%.2f" % (found["X11Tick/GetImage"][0] / tick[0])
                    if "X11Tick/GetImage" in found else "-"))
    for line in errors(data):
        text += "error: " + line + "\n"
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("json_out")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    server = ls.PrivateXServer(1920, 1080)
    try:
        print("running halo_x11_bench on a private Xvfb %s (about a minute)..." % server.name,
              file=sys.stderr)
        data = run(args.binary, server.name, args.json_out, args.repetitions, args.extra)
    finally:
        server.close()
    print(report(data))


if __name__ == "__main__":
    main()
