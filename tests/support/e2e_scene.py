"""The scene the end-to-end suites set before the programs, on every system: the rectangles
painted on the screen, the user's colour adjustments, the settings file made from them and the
kit's sample zone layout, and the frame the core computes for it all (frame_oracle), which the
frames a program sends must equal byte for byte."""

import os
import re
import subprocess

# Colour patches (X,Y,W,H,RRGGBB in screen pixels, later ones on top) that cover the edges of a
# 1920x1080 screen unevenly, so that every zone averages a mixture; one channel is at full
# strength, so 0xFF also stands among the colour bytes.
PATCHES = [
    "0,0,960,1080,C08040",
    "960,0,960,540,2050E0",
    "0,700,1920,380,30D070",
    "150,0,300,1080,FFFFFF",
    "1700,100,220,300,FF0000",
    "800,900,400,180,101010",
]
# A patch with every channel at 0x0A in a top zone: a serial port left in cooked mode would
# send that byte as 0D 0A.
LINE_FEED_PATCH = "1000,0,100,60,0A0A0A"

# Adjustments away from the neutral ones, so that the frames show the whole colour pipeline.
ADJUSTED = {"Threshold": 12, "TimerFrame": 20, "Brightness": 30, "Saturation": 64,
            "Hue_Red": 200, "Hue_Green": 100, "Hue_Blue": 150}

_ZONE_LINE = re.compile(r"^(Left|Right|Top|Bottom)\d?_[XYWH] =")
_FRAME = re.compile(r"frame ([0-9A-F]*)")
ORACLE_TIMEOUT = 120


def zone_lines(sample_config):
    """The zone layout's lines of the kit's sample settings file, as they stand there."""
    with open(sample_config, encoding="latin-1") as sample:
        return [line for line in sample.read().splitlines() if _ZONE_LINE.match(line)]


def config_text(sample_config, channels, general=None, zones=True, line_end="\n"):
    """A settings file: "Channels" (a number, or any text for a file that is wrong there), the
    adjustments with `general`'s values over them and after them, and unless `zones` is false
    the sample's zone layout; every line ends with `line_end`."""
    values = dict(ADJUSTED)
    values.update(general or {})
    lines = ["Channels = %s;" % channels]
    lines += ["%s = %s;" % item for item in values.items()]
    if zones:
        lines += zone_lines(sample_config)
    return line_end.join(lines) + line_end


def oracle_hex(command, folder, size, patches=(), config=None, env=None):
    """The frame frame_oracle computes, as its upper-case hex digits. `command` runs the oracle
    with its options before the screen size (under wine: the runner first); it reads the
    config.txt of `folder`, written from `config` (text or bytes) when that is given, and paints
    `patches` on a screen of `size` (black, or the picture a --screen option names)."""
    if config is not None:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.txt"), "wb") as out:
            out.write(config.encode("latin-1") if isinstance(config, str) else config)
    result = subprocess.run([*command, str(size[0]), str(size[1]), *patches], cwd=folder,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=ORACLE_TIMEOUT)
    output = result.stdout.decode("latin-1")
    match = _FRAME.search(output)
    if result.returncode != 0 or match is None:
        raise AssertionError("frame_oracle gave no frame: " + output)
    return match.group(1)


def oracle_frame(command, folder, size, patches=(), config=None, env=None):
    """oracle_hex's frame as bytes."""
    return bytes.fromhex(oracle_hex(command, folder, size, patches, config, env))
