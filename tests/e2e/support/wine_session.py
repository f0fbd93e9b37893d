"""Running the kit's Windows programs under wine for end-to-end tests.

A WineSession is one program run in a fresh folder of its own (its current directory), with
the files it needs copied in, the stand-in driver's log and the platform trace log, and
helpers to act on its windows from outside through halo_winmsg.exe.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

TOOL_TIMEOUT = 60


def windows_path(path):
    """The wine path of a Unix path (wine maps the Unix root to drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(predicate, timeout, interval=0.1):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class WineSession:
    def __init__(self, wine_run, winmsg, prefix):
        self.wine_run = wine_run
        self.winmsg_exe = winmsg
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.trace_path = os.path.join(self.folder, "trace.log")
        self.driver_log_path = os.path.join(self.folder, "driver.log")
        self.output_path = os.path.join(self.folder, "output.txt")
        self.env = dict(os.environ)
        self.env["HALO_TRACE_LOG"] = windows_path(self.trace_path)
        self.env["HALO_STANDIN_LOG"] = windows_path(self.driver_log_path)
        self.process = None
        self.helpers = []

    # Files.
    def copy(self, source, name=None):
        target = os.path.join(self.folder, name or os.path.basename(source))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            shutil.copy(source, target)
        return target

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "wb") as out:
            out.write(text.encode("latin-1") if isinstance(text, str) else text)

    def remove(self, name):
        path = os.path.join(self.folder, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)

    @staticmethod
    def _lines(path):
        try:
            with open(path, encoding="latin-1") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def trace(self):
        """The program's platform trace, without the leading tick counts."""
        return [line.split(" ", 1)[1] for line in self._lines(self.trace_path) if " " in line]

    def driver_calls(self):
        """The stand-in driver's log as (function, {field: value}) pairs."""
        calls = []
        for line in self._lines(self.driver_log_path):
            name, *fields = line.split(" ")
            calls.append((name, dict(field.split("=", 1) for field in fields if "=" in field)))
        return calls

    def frames(self):
        return [fields["bytes"] for name, fields in self.driver_calls()
                if name == "FT_Write" and fields.get("status") == "0"]

    # Processes.
    def start(self, program, *args, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        with open(self.output_path, "ab") as output:
            self.process = subprocess.Popen(
                [self.wine_run, program, *args], cwd=self.folder, env=env, stdout=output,
                stderr=subprocess.STDOUT, start_new_session=True)
        return self.process

    def start_helper(self, program, *args):
        with open(self.output_path, "ab") as output:
            helper = subprocess.Popen(
                [self.wine_run, program, *args], cwd=self.folder, env=self.env, stdout=output,
                stderr=subprocess.STDOUT, start_new_session=True)
        self.helpers.append(helper)
        return helper

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout):
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def winmsg(self, *args):
        """Runs halo_winmsg.exe with the arguments; returns (exit code, output)."""
        result = subprocess.run(
            [self.wine_run, self.winmsg_exe, *args], cwd=self.folder, env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    @staticmethod
    def _kill(process):
        if process is not None and process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(timeout=30)

    def close(self, keep=False):
        self._kill(self.process)
        for helper in self.helpers:
            self._kill(helper)
        if not keep:
            shutil.rmtree(self.folder, ignore_errors=True)
