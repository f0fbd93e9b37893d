#!/usr/bin/python3
"""Builds the Debian package with cpack into a folder of its own and checks it as a user gets
it: exactly the expected files with Debian's owners and modes, the control fields and
maintainer scripts, valid desktop entries, lintian without errors or warnings, and then the
unpacked program itself. Started from a folder without config.txt, with a fresh home folder and no
XDG_CONFIG_HOME, on a private X server with a pseudo-terminal as the controller's port, it must
make ~/.config/halovane/config.txt from the installed sample, play the installed start sound
without an error box, and send whole frames."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e_linux", "support"))
from linux_session import (STARTUP_TIMEOUT, Session, split_frames,  # noqa: E402
                           wait_for, wave_data)

ARGS = None
SOUNDS = ["start", "min_win", "norm_win", "close", "hi"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
# The sample's Channels = 42: 14 zones of 3 bytes after the sync byte.
FRAME_LENGTH = 43

EXPECTED_FILES = sorted(
    ["usr/bin/halovane", "usr/bin/tintcheck",
     "usr/share/halovane/config.txt",
     "usr/share/applications/halovane.desktop", "usr/share/applications/tintcheck.desktop",
     "usr/share/metainfo/halovane.metainfo.xml",
     "usr/share/man/man1/halovane.1.gz", "usr/share/man/man1/tintcheck.1.gz",
     "usr/share/doc/halovane/copyright", "usr/share/doc/halovane/changelog.gz",
     "lib/udev/rules.d/70-halovane.rules"]
    + ["usr/share/halovane/resource/%s.wav" % sound for sound in SOUNDS]
    + ["usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, program)
       for size in ICON_SIZES for program in ("halovane", "tintcheck")])
EXECUTABLES = {"usr/bin/halovane", "usr/bin/tintcheck"}
UDEV_RULE = 'SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", TAG+="uaccess"'


def run(args, **options):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False,
                          timeout=300, **options)


class Package:
    """The package built once for all tests, and its unpacked files."""

    folder = None
    deb = None
    root = None
    control = None

    @classmethod
    def build(cls):
        cls.folder = tempfile.mkdtemp(prefix="halo-package-")
        out = os.path.join(cls.folder, "out")
        result = run(["cpack", "-G", "DEB", "-B", out,
                      "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake")],
                     cwd=ARGS.build_dir)
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n" + result.stdout.decode(errors="replace"))
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("cpack made %s" % debs)
        cls.deb = debs[0]
        cls.root = os.path.join(cls.folder, "root")
        cls.control = os.path.join(cls.folder, "control")
        for option, target in (("-x", cls.root), ("-e", cls.control)):
            result = run(["dpkg-deb", option, cls.deb, target])
            if result.returncode != 0:
                raise AssertionError("dpkg-deb %s failed: %s" % (option, result.stdout))

    @classmethod
    def remove(cls):
        if cls.folder is not None:
            shutil.rmtree(cls.folder, ignore_errors=True)


def setUpModule():
    Package.build()


def tearDownModule():
    Package.remove()


class Contents(unittest.TestCase):
    def test_name_and_control_fields(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual(os.path.basename(Package.deb),
                         "halovane_%s_%s.deb" % (ARGS.version, arch))
        fields = {}
        for field in ("Package", "Version", "Architecture", "Section", "Maintainer",
                      "Depends", "Description"):
            fields[field] = run(["dpkg-deb", "-f", Package.deb, field]).stdout.decode().strip()
        self.assertEqual(fields["Package"], "halovane")
        self.assertEqual(fields["Version"], ARGS.version)
        self.assertEqual(fields["Architecture"], arch)
        self.assertTrue(fields["Section"] and fields["Maintainer"], fields)
        # The dependencies come from the programs' libraries (dpkg-shlibdeps).
        depends = [entry.split()[0] for entry in fields["Depends"].split(",")]
        for library in ("libc6", "libqt6widgets6", "libasound2", "libsndfile1"):
            self.assertIn(library, depends, fields["Depends"])

    def test_files_owners_and_modes(self):
        listing = run(["dpkg-deb", "-c", Package.deb]).stdout.decode().splitlines()
        files = []
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path[2:] if path.startswith("./") else path
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
                continue
            files.append(path)
            self.assertEqual(mode, "-rwxr-xr-x" if path in EXECUTABLES else "-rw-r--r--", line)
        self.assertEqual(sorted(files), EXPECTED_FILES)

    def test_programs_are_stripped(self):
        for program in sorted(EXECUTABLES):
            described = run(["file", "-b", os.path.join(Package.root, program)]).stdout.decode()
            self.assertIn("ELF", described)
            self.assertIn("stripped", described)
            self.assertNotIn("not stripped", described)

    def test_maintainer_scripts_reload_udev_and_tolerate_its_absence(self):
        for name in ("postinst", "postrm"):
            path = os.path.join(Package.control, name)
            self.assertTrue(os.access(path, os.X_OK), name)
            with open(path) as script:
                text = script.read()
            self.assertIn("udevadm control --reload-rules || true", text)
            self.assertIn("udevadm trigger --subsystem-match=tty --action=add || true", text)
            # Run here, in a container without a running udev, they succeed.
            action = "configure" if name == "postinst" else "remove"
            result = run(["sh", path, action])
            self.assertEqual(result.returncode, 0, result.stdout)

    def test_udev_rule(self):
        with open(os.path.join(Package.root, "lib/udev/rules.d/70-halovane.rules")) as rule:
            rules = [line.strip() for line in rule if line.strip() and not line.startswith("#")]
        self.assertEqual(rules, [UDEV_RULE])

    def test_desktop_entries_are_valid_and_start_the_installed_programs(self):
        for program in ("halovane", "tintcheck"):
            entry = os.path.join(Package.root, "usr/share/applications/%s.desktop" % program)
            result = run(["desktop-file-validate", entry])
            self.assertEqual((result.returncode, result.stdout), (0, b""), entry)
            with open(entry) as text:
                lines = text.read().splitlines()
            self.assertIn("Exec=" + program, lines)
            self.assertIn("Icon=" + program, lines)

    def test_icons_have_their_folders_size(self):
        for size in ICON_SIZES:
            for program in ("halovane", "tintcheck"):
                icon = os.path.join(Package.root, "usr/share/icons/hicolor/%dx%d/apps/%s.png"
                                    % (size, size, program))
                described = run(["file", "-b", icon]).stdout.decode()
                self.assertIn("PNG image data, %d x %d" % (size, size), described)

    def test_sample_settings_say_where_they_live_and_keep_every_setting(self):
        with open(os.path.join(Package.root, "usr/share/halovane/config.txt"), "rb") as sample:
            installed = sample.read().decode("latin-1").splitlines()
        with open(ARGS.sample, "rb") as sample:
            kit = sample.read().decode("latin-1").splitlines()
        self.assertIn("~/.config/halovane/config.txt", "\n".join(installed[:8]))
        # Only the note about the file's place differs: every setting line is the kit's.
        settings = [line for line in kit if "=" in line]
        self.assertEqual([line for line in installed if "=" in line], settings)
        self.assertEqual(installed[:2], kit[:2])
        self.assertEqual(installed[-40:], kit[-40:])

    def test_lintian_reports_no_error_and_no_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        result = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0",
                      Package.deb])
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))


class FirstRun(unittest.TestCase):
    """The unpacked program's first run in a fresh home folder."""

    def setUp(self):
        self.session = Session("halo-package-run-")

    def tearDown(self):
        self.session.close(keep=os.environ.get("HALO_E2E_KEEP") == "1")

    def test_makes_the_settings_from_the_sample_plays_the_installed_sounds_and_sends_frames(self):
        s = self.session
        home = os.path.join(s.folder, "home")
        os.mkdir(home)
        s.env["HOME"] = home
        s.env.pop("XDG_CONFIG_HOME", None)
        data = os.path.join(Package.root, "usr/share/halovane")
        sounds = {name: wave_data(os.path.join(data, "resource", name + ".wav"))
                  for name in SOUNDS}
        port = s.open_port()
        self.assertFalse(os.path.exists(os.path.join(s.folder, "config.txt")))

        s.start(os.path.join(Package.root, "usr/bin/halovane"), "--port", port)

        frames = wait_for(lambda: len(s.pty.data()) >= 5 * FRAME_LENGTH, STARTUP_TIMEOUT)
        self.assertTrue(frames, "no frames; output:\n%s\ntrace:\n%s" % (s.output(), s.trace()))
        self.assertTrue(s.running(), s.output())
        self.assertGreaterEqual(len(split_frames(s.pty.data(), FRAME_LENGTH)), 5)

        settings = os.path.join(home, ".config", "halovane", "config.txt")
        with open(settings, "rb") as made, open(os.path.join(data, "config.txt"), "rb") as sample:
            self.assertEqual(made.read(), sample.read())
        # The installed sounds are used; nothing else lands in the settings folder.
        self.assertEqual(os.listdir(os.path.dirname(settings)), ["config.txt"])
        self.assertIn("sound resource/start.wav ok", s.trace())
        self.assertEqual(s.played(sounds), ["start"])
        self.assertEqual([line for line in s.trace() if line.startswith("box ")], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--sample", required=True, help="the kit's sample config.txt")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
