#!/usr/bin/python3
"""Builds one of the Linux packages (--kind deb or rpm) with cpack into a folder of its own and
checks it as a user gets it: exactly the expected files with root's ownership and the usual
modes, the package's fields and the libraries it depends on, the scripts that make udev read the
rule, the licence, valid desktop entries, the packaging linter (lintian, rpmlint), and then the
unpacked program itself. Started from a folder without config.txt, with a fresh home folder and no
XDG_CONFIG_HOME, on a private X server with a pseudo-terminal as the controller's port, it must
make ~/.config/halovane/config.txt from the installed sample, play the installed start sound
without an error box, and send whole frames. What differs between the two kinds of package is in
the table KINDS; every test runs on either."""

import argparse
import glob
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e_linux", "support"))
from linux_session import (STARTUP_TIMEOUT, Session, split_frames,  # noqa: E402
                           wait_for, wave_data)

ARGS = None
KIND = None
SOUNDS = ["start", "min_win", "norm_win", "close", "hi"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
# The sample's Channels = 42: 14 zones of 3 bytes after the sync byte.
FRAME_LENGTH = 43

# The files both packages hold; each kind adds its udev rule and licence files.
COMMON_FILES = (
    ["usr/bin/halovane", "usr/bin/tintcheck", "usr/bin/halovane-zones",
     "usr/share/halovane/config.txt",
     "usr/share/applications/halovane.desktop", "usr/share/applications/tintcheck.desktop",
     "usr/share/applications/halovane-zones.desktop",
     "usr/share/metainfo/halovane.metainfo.xml",
     "usr/share/man/man1/halovane.1.gz", "usr/share/man/man1/tintcheck.1.gz",
     "usr/share/man/man1/halovane-zones.1.gz"]
    + ["usr/share/halovane/resource/%s.wav" % sound for sound in SOUNDS]
    + ["usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, program)
       for size in ICON_SIZES for program in ("halovane", "tintcheck")])
EXECUTABLES = {"usr/bin/halovane", "usr/bin/tintcheck", "usr/bin/halovane-zones"}
# The icon each desktop entry shows: the zone editor edits Halovane's settings and shows its icon.
DESKTOP_ICONS = {"halovane": "halovane", "tintcheck": "tintcheck", "halovane-zones": "halovane"}
UDEV_RULE = 'SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", TAG+="uaccess"'
UDEV_RELOAD = ["udevadm control --reload-rules || true",
               "udevadm trigger --subsystem-match=tty --action=add || true"]


def run(args, **options):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False,
                          timeout=300, **options)


def output(args, **options):
    """The command's output; its failure is the test's."""
    result = run(args, **options)
    text = result.stdout.decode(errors="replace")
    if result.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(args), text))
    return text


def licence_terms(text):
    """The copyright holder ("2026 the Halovane developers") and the permission text's paragraphs
    of an MIT licence as the LICENSE file has it."""
    paragraphs = [paragraph.strip() for paragraph in text.split("\n\n") if paragraph.strip()]
    holder = re.fullmatch(r"Copyright \(c\) (.+)", paragraphs[1]).group(1)
    return holder, paragraphs[2:]


class Deb:
    """The Debian package: dpkg-deb reads it, lintian judges it."""

    generator = "DEB"
    files = ["lib/udev/rules.d/70-halovane.rules",
             "usr/share/doc/halovane/copyright", "usr/share/doc/halovane/changelog.gz"]
    udev_rule = "lib/udev/rules.d/70-halovane.rules"
    # dpkg shares folders between packages, so the package lists every folder of its paths.
    folders = None
    libraries = ["libc6", "libqt6widgets6", "libasound2", "libsndfile1"]

    @staticmethod
    def architecture():
        return output(["dpkg", "--print-architecture"]).strip()

    def file_name(self, version):
        return "halovane_%s_%s.deb" % (version, self.architecture())

    def fields(self, package):
        names = {"name": "Package", "version": "Version", "architecture": "Architecture",
                 "section": "Section", "maintainer": "Maintainer", "summary": "Description"}
        # The first line of each: the description's is the summary.
        return {key: (output(["dpkg-deb", "-f", package, field]).splitlines() or [""])[0]
                for key, field in names.items()}

    def expected_fields(self, version):
        # None: present, whatever it says.
        return {"name": "halovane", "version": version, "architecture": self.architecture(),
                "section": "utils", "maintainer": None, "summary": None}

    def dependencies(self, package):
        depends = output(["dpkg-deb", "-f", package, "Depends"])
        return [entry.split()[0] for entry in depends.split(",")]

    def unpack(self, package, folder):
        output(["dpkg-deb", "-x", package, os.path.join(folder, "root")])
        output(["dpkg-deb", "-e", package, os.path.join(folder, "control")])

    def listing(self, package):
        """(mode, owner, path) of every entry."""
        entries = []
        for line in output(["dpkg-deb", "-c", package]).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries.append((mode, owner, path[2:].rstrip("/")))
        return entries

    def scripts(self, folder):
        """(name, path, argument, whether the file must be executable) of the scripts that run
        after installing and after removing, with the argument they get then."""
        return [("postinst", os.path.join(folder, "control", "postinst"), "configure", True),
                ("postrm", os.path.join(folder, "control", "postrm"), "remove", True)]

    def stated_licence(self, package, root):
        """The holder and permission paragraphs the DEP-5 copyright file gives for all files."""
        with open(os.path.join(root, "usr/share/doc/halovane/copyright")) as copyright_file:
            stanzas = [stanza.splitlines() for stanza in copyright_file.read().split("\n\n")]
        files = next(s for s in stanzas if s[0] == "Files: *")
        if "License: Expat" not in files:
            raise AssertionError("the files are under another licence: %s" % files)
        holder = next(line for line in files if line.startswith("Copyright: "))
        text = next(s for s in stanzas if s[0] == "License: Expat")[1:]
        paragraphs = "\n".join("" if line == " ." else line[1:] for line in text).split("\n\n")
        return holder[len("Copyright: "):], paragraphs

    def lint(self, package):
        if shutil.which("lintian") is None:
            return None
        return run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", package])


class Rpm:
    """The RPM package: rpm reads it, rpm2cpio and cpio unpack it, rpmlint judges it."""

    generator = "RPM"
    files = ["usr/lib/udev/rules.d/70-halovane.rules", "usr/share/licenses/halovane/LICENSE"]
    udev_rule = "usr/lib/udev/rules.d/70-halovane.rules"
    # The package owns only its own folders: the shared ones belong to the system's packages.
    folders = ["usr/share/halovane", "usr/share/halovane/resource", "usr/share/licenses/halovane"]
    # rpmbuild's automatic requirements, from the programs' ELF files.
    libraries = ["libc.so.6()(64bit)", "libQt6Widgets.so.6()(64bit)", "libasound.so.2()(64bit)",
                 "libsndfile.so.1()(64bit)"]
    licence = "/usr/share/licenses/halovane/LICENSE"

    def file_name(self, version):
        return "halovane-%s-1.%s.rpm" % (version, platform.machine())

    def query(self, package, form):
        return output(["rpm", "-qp", "--queryformat", form, package])

    def fields(self, package):
        keys = ["name", "version", "release", "architecture", "licence", "summary", "packager"]
        tags = ["NAME", "VERSION", "RELEASE", "ARCH", "LICENSE", "SUMMARY", "PACKAGER"]
        values = self.query(package, "\\n".join("%%{%s}" % tag for tag in tags)).split("\n")
        return dict(zip(keys, values))

    def expected_fields(self, version):
        return {"name": "halovane", "version": version, "release": "1",
                "architecture": platform.machine(), "licence": "MIT", "summary": None,
                "packager": None}

    def dependencies(self, package):
        return output(["rpm", "-qpR", package]).splitlines()

    def unpack(self, package, folder):
        root = os.path.join(folder, "root")
        os.mkdir(root)
        with subprocess.Popen(["rpm2cpio", package], stdout=subprocess.PIPE) as payload:
            output(["cpio", "-idm", "--quiet", "--no-absolute-filenames"], stdin=payload.stdout,
                   cwd=root)
        if payload.returncode != 0:
            raise AssertionError("rpm2cpio failed")
        # The scriptlets, each in a file as rpm runs it: sh FILE ARGUMENT.
        for name, tag in (("post", "POSTIN"), ("postun", "POSTUN")):
            program = self.query(package, "%%{%sPROG}" % tag)
            if program != "/bin/sh":
                raise AssertionError("%%%s runs %s" % (name, program))
            with open(os.path.join(folder, name), "w") as script:
                script.write(self.query(package, "%%{%s}" % tag))

    def listing(self, package):
        entries = []
        form = "[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\\n]"
        for line in self.query(package, form).splitlines():
            mode, owner, path = line.split(None, 2)
            entries.append((mode, owner, path.lstrip("/")))
        return entries

    def scripts(self, folder):
        # After an installation rpm gives %post the number of the package's instances now
        # installed (1); after a removal %postun the number left (0).
        return [("%post", os.path.join(folder, "post"), "1", False),
                ("%postun", os.path.join(folder, "postun"), "0", False)]

    def stated_licence(self, package, root):
        """The holder and permission paragraphs of the file marked as the licence (%license)."""
        marked = output(["rpm", "-qpL", package]).splitlines()
        if marked != [self.licence]:
            raise AssertionError("licence files: %s" % marked)
        with open(os.path.join(root, self.licence.lstrip("/"))) as licence:
            return licence_terms(licence.read())

    def lint(self, package):
        if shutil.which("rpmlint") is None:
            return None
        return run(["rpmlint", "-c", ARGS.rpmlint_config, package])


KINDS = {"deb": Deb(), "rpm": Rpm()}


class Package:
    """The package built once for all tests, and its unpacked files."""

    folder = None
    path = None
    root = None

    @classmethod
    def build(cls):
        cls.folder = tempfile.mkdtemp(prefix="halo-package-")
        out = os.path.join(cls.folder, "out")
        output(["cpack", "-G", KIND.generator, "-B", out,
                "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake")],
               cwd=ARGS.build_dir)
        packages = glob.glob(os.path.join(out, "halovane*.%s" % KIND.generator.lower()))
        if len(packages) != 1:
            raise AssertionError("cpack made %s" % packages)
        cls.path = packages[0]
        KIND.unpack(cls.path, cls.folder)
        cls.root = os.path.join(cls.folder, "root")

    @classmethod
    def remove(cls):
        if cls.folder is not None:
            shutil.rmtree(cls.folder, ignore_errors=True)


def setUpModule():
    Package.build()


def tearDownModule():
    Package.remove()


class Contents(unittest.TestCase):
    def test_name_fields_and_library_dependencies(self):
        self.assertEqual(os.path.basename(Package.path), KIND.file_name(ARGS.version))
        fields = KIND.fields(Package.path)
        for key, expected in KIND.expected_fields(ARGS.version).items():
            if expected is None:
                self.assertTrue(fields[key], fields)
            else:
                self.assertEqual(fields[key], expected, key)
        # The dependencies come from the programs' libraries.
        dependencies = KIND.dependencies(Package.path)
        for library in KIND.libraries:
            self.assertIn(library, dependencies)

    def test_files_owners_and_modes(self):
        files, folders = [], []
        for mode, owner, path in KIND.listing(Package.path):
            entry = "%s %s %s" % (mode, owner, path)
            self.assertEqual(owner, "root/root", entry)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", entry)
                folders.append(path)
                continue
            files.append(path)
            self.assertEqual(mode, "-rwxr-xr-x" if path in EXECUTABLES else "-rw-r--r--", entry)
        self.assertEqual(sorted(files), sorted(COMMON_FILES + KIND.files))
        if KIND.folders is not None:
            self.assertEqual(sorted(folders), sorted(KIND.folders))

    def test_programs_are_stripped(self):
        for program in sorted(EXECUTABLES):
            described = run(["file", "-b", os.path.join(Package.root, program)]).stdout.decode()
            self.assertIn("ELF", described)
            self.assertIn("stripped", described)
            self.assertNotIn("not stripped", described)

    def test_scripts_reload_udev_and_tolerate_its_absence(self):
        for name, path, argument, executable in KIND.scripts(Package.folder):
            if executable:
                self.assertTrue(os.access(path, os.X_OK), name)
            with open(path) as script:
                text = script.read()
            for line in UDEV_RELOAD:
                self.assertIn(line, text, name)
            # Run here, in a container without a running udev, they succeed.
            result = run(["sh", path, argument])
            self.assertEqual(result.returncode, 0, result.stdout)

    def test_udev_rule(self):
        with open(os.path.join(Package.root, KIND.udev_rule)) as rule:
            rules = [line.strip() for line in rule if line.strip() and not line.startswith("#")]
        self.assertEqual(rules, [UDEV_RULE])

    def test_licence_is_the_mit_licence_of_the_source_everywhere(self):
        with open(ARGS.licence) as licence:
            holder, paragraphs = licence_terms(licence.read())
        self.assertEqual(holder, "2026 the Halovane developers")
        self.assertEqual(KIND.stated_licence(Package.path, Package.root), (holder, paragraphs))
        # What software centres show: the project and this metadata are under the same licence.
        metainfo = ElementTree.parse(
            os.path.join(Package.root, "usr/share/metainfo/halovane.metainfo.xml"))
        self.assertEqual(metainfo.findtext("project_license"), "MIT")
        self.assertEqual(metainfo.findtext("metadata_license"), "MIT")

    def test_desktop_entries_are_valid_and_start_the_installed_programs(self):
        for program, icon in DESKTOP_ICONS.items():
            entry = os.path.join(Package.root, "usr/share/applications/%s.desktop" % program)
            result = run(["desktop-file-validate", entry])
            self.assertEqual((result.returncode, result.stdout), (0, b""), entry)
            with open(entry) as text:
                lines = text.read().splitlines()
            self.assertIn("Exec=" + program, lines)
            self.assertIn("Icon=" + icon, lines)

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

    def test_linter_reports_no_error(self):
        # lintian: no warning either; rpmlint: no error (its exit status), its warnings shown.
        result = KIND.lint(Package.path)
        if result is None:
            self.skipTest("the linter is not installed")
        text = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, text)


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
    global ARGS, KIND
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", required=True, choices=sorted(KINDS))
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--sample", required=True, help="the kit's sample config.txt")
    parser.add_argument("--licence", required=True, help="the source's LICENSE")
    parser.add_argument("--rpmlint-config", required=True, help="rpmlint's settings (TOML)")
    ARGS, rest = parser.parse_known_args()
    KIND = KINDS[ARGS.kind]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
