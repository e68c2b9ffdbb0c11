"""Fixtures for the tests that drive a real `postwick --headless` with real POP3 clients.

Every process started here is stopped when its owner is closed, and once more when the
interpreter exits, so a failing test leaves nothing running behind it.
"""

import argparse
import atexit
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

LOOPBACK = "127.0.0.1"
START_TIMEOUT_S = 20.0
STOP_GRACE_S = 10.0
MAX_START_ATTEMPTS = 3

_running = []


def _kill_leftovers():
    for process in list(_running):
        if process.poll() is None:
            process.kill()
            process.wait()


atexit.register(_kill_leftovers)


def track(process):
    """Registers a child process so that it is killed at exit even when a test fails."""
    _running.append(process)
    return process


def stop_process(process, grace_s=STOP_GRACE_S, sig=signal.SIGTERM):
    """Sends sig, waits up to grace_s, then kills; returns the exit status."""
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(grace_s)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process in _running:
        _running.remove(process)
    return process.returncode


def free_port():
    """A loopback port that was free a moment ago."""
    with socket.socket() as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


# The program that runs a throw-away Dovecot (dovecot_fixture.cpp), from --dovecot-fixture.
DOVECOT_FIXTURE = None


def parse_arguments():
    """Takes --postwick PATH (and --dovecot-fixture PATH) off the command line; the rest goes
    to unittest. Returns the postwick path."""
    global DOVECOT_FIXTURE
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--postwick", required=True)
    parser.add_argument("--dovecot-fixture")
    known, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    DOVECOT_FIXTURE = known.dovecot_fixture
    return known.postwick


# --- message files -------------------------------------------------------------------

def stuffed(lines):
    """The bytes of a message file: each line dot-stuffed as a POP3 server sends it, CR LF."""
    return b"".join(((b"." + line) if line.startswith(b".") else line) + b"\r\n" for line in lines)


def message_size(file_bytes):
    """The size LIST gives for a message file: what a client receives, the stuffed dots not
    counted (a line ends only at CR LF)."""
    return len(file_bytes) - sum(1 for line in file_bytes.split(b"\r\n") if line.startswith(b"."))


def seed_message(folder, number, lines, mtime=None):
    """Writes message lines (bytes, unstuffed) as the message file mf<number>.msg."""
    path = os.path.join(folder, "mf%010d.msg" % number)
    with open(path, "wb") as out:
        out.write(stuffed(lines))
    if mtime is not None:
        os.utime(path, (mtime, mtime))
    return path


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def message_files(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".msg"))


def sample_message(serial, body_lines=12):
    """A plain message whose body has dot-started lines, a lone-dot line and an empty line."""
    header = [
        b"Return-Path: <sender%d@example.org>" % serial,
        b"From: Sender %d <sender%d@example.org>" % (serial, serial),
        b"To: Ann <ann@example.com>",
        b"Subject: Report number %d" % serial,
        b"  continued on a folded line",
        b"Message-ID: <%d.report@example.org>" % serial,
        b"Date: Mon, 3 Jun 2024 10:%02d:00 +0200" % (serial % 60),
    ]
    body = [b"Line %d of message %d, plain text." % (i, serial) for i in range(body_lines)]
    body[2] = b"."
    body[4] = b".starts with a dot"
    body[5] = b"..two dots"
    body[7] = b""
    return header + [b""] + body


# --- the program ---------------------------------------------------------------------

class Postwick:
    """A throw-away data folder and a `postwick --headless` serving it on a free port."""

    def __init__(self, binary, settings=None, data_dir=None):
        self.binary = binary
        self._own_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="postwick-test-")
        self.settings = {"POP3": {}, "MultiPOP": {"Interval": "60"}}
        for section, values in (settings or {}).items():
            self.settings.setdefault(section, {}).update(values)
        self.port = None
        self.process = None
        self._stderr = None

    def close(self):
        if self.process is not None:
            stop_process(self.process)
        if self._stderr is not None:
            self._stderr.close()
        if self._own_dir:
            shutil.rmtree(self.data_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The command-line tools.

    def run(self, *arguments, stdin=""):
        return subprocess.run([self.binary, "--data-dir", self.data_dir, *arguments], input=stdin,
                              capture_output=True, text=True, timeout=60)

    def add_user(self, name, password, folder=None):
        """An empty password makes a mailbox without one (--no-password)."""
        arguments = ["users", "add", name] + (["--folder", folder] if folder else [])
        arguments += [] if password else ["--no-password"]
        result = self.run(*arguments, stdin=password + "\n")
        if result.returncode != 0:
            raise RuntimeError("postwick users add %s failed: %s" % (name, result.stderr))
        return self.mail_folder(name) if folder is None else folder

    def add_entry(self, mailbox, server, port, login, password):
        result = self.run("entries", "add", mailbox, "--server", server, "--port", str(port), "--login", login,
                          stdin=password + "\n")
        if result.returncode != 0:
            raise RuntimeError("postwick entries add failed: %s" % result.stderr)

    def mail_folder(self, name):
        return os.path.join(self.data_dir, "MailDB", name)

    def log_text(self):
        path = os.path.join(self.data_dir, "Logs", "log.txt")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as log:
            return log.read().decode("utf-8", "replace")

    def wait_for_log(self, text, count=1, timeout_s=10.0):
        """Whether the log holds text at least count times within the time (polled)."""
        deadline = time.monotonic() + timeout_s
        while self.log_text().count(text) < count:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)
        return True

    def stderr_text(self):
        if self._stderr is None:
            return ""
        self._stderr.flush()
        with open(self._stderr.name, "rb") as err:
            return err.read().decode("utf-8", "replace")

    # The server.

    def write_settings(self):
        lines = []
        for section, values in self.settings.items():
            lines.append("[%s]" % section)
            lines.extend("%s=%s" % item for item in values.items())
        with open(os.path.join(self.data_dir, "vazudid.ini"), "w") as ini:
            ini.write("\r\n".join(lines) + "\r\n")

    def start(self):
        """Starts the headless proxy on a free port and waits for its greeting."""
        for _ in range(MAX_START_ATTEMPTS):
            self.port = free_port()
            self.settings["POP3"].update({"Interface": LOOPBACK, "Port": str(self.port)})
            self.write_settings()
            if self._stderr is not None:
                self._stderr.close()
            self._stderr = tempfile.NamedTemporaryFile(prefix="postwick-stderr-", delete=True)
            self.process = track(subprocess.Popen([self.binary, "--headless", "--data-dir", self.data_dir],
                                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                  stderr=self._stderr))
            if self._wait_for_greeting():
                return self
            stop_process(self.process)
            if "in use" not in self.stderr_text().lower():
                break
        raise RuntimeError("postwick did not start on port %d:\n%s" % (self.port, self.stderr_text()))

    def _wait_for_greeting(self):
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with socket.create_connection((LOOPBACK, self.port), timeout=2) as probe:
                    if probe.makefile("rb").readline().startswith(b"+OK"):
                        return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self):
        """SIGTERM; returns the exit status."""
        status = stop_process(self.process)
        self.process = None
        return status

    def kill(self):
        stop_process(self.process, sig=signal.SIGKILL)
        self.process = None


# --- a remote POP3 server ----------------------------------------------------------------

class Dovecot:
    """A throw-away Dovecot on a free loopback port with the given users ({name: password}),
    made by the C++ tests' fixture (through DOVECOT_FIXTURE); stopped when closed."""

    def __init__(self, users):
        if DOVECOT_FIXTURE is None:
            raise RuntimeError("no --dovecot-fixture given")
        self._dir = tempfile.mkdtemp(prefix="postwick-dovecot-")
        arguments = [value for pair in users.items() for value in pair]
        self.process = track(subprocess.Popen([DOVECOT_FIXTURE, *arguments], stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        ready = self.process.stdout.readline().split()
        if len(ready) != 2 or ready[0] != b"pop3":
            self.close()
            raise RuntimeError("Dovecot did not start: %s" % self.process.stderr.read().decode("utf-8", "replace"))
        self.port = int(ready[1])
        self._delivered = 0

    def add_message(self, user, data):
        """Delivers the bytes to the user's maildir as they are."""
        self._delivered += 1
        path = os.path.join(self._dir, "%d.eml" % self._delivered)
        with open(path, "wb") as out:
            out.write(data)
        self.process.stdin.write(("add %s %s\n" % (user, path)).encode())
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != b"added":
            raise RuntimeError("Dovecot took no message: %s" % self.process.stderr.read().decode("utf-8", "replace"))

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(STOP_GRACE_S)
        except subprocess.TimeoutExpired:
            pass
        stop_process(self.process)
        self.process.stdout.close()
        self.process.stderr.close()
        shutil.rmtree(self._dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# --- a line-exact POP3 client ----------------------------------------------------------

class ConnectionClosed(Exception):
    pass


class RawPop3:
    """Sends command lines as given and reads replies byte for byte: poplib would refuse
    some of the lines the tests send and hide the exact bytes of others."""

    def __init__(self, port, timeout_s=10.0):
        self.sock = socket.create_connection((LOOPBACK, port), timeout=timeout_s)
        self.reader = self.sock.makefile("rb")
        self.greeting = self.line()

    def close(self):
        self.reader.close()
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def raw_line(self):
        line = self.reader.readline()
        if not line:
            raise ConnectionClosed()
        return line

    def line(self):
        line = self.raw_line()
        if not line.endswith(b"\r\n"):
            raise AssertionError("reply line without CR LF: %r" % line)
        return line[:-2].decode("utf-8", "replace")

    def lines_to_dot(self):
        """The lines of a multi-line answer up to and including the "." line."""
        lines = []
        while not lines or lines[-1] != ".":
            lines.append(self.line())
        return lines

    def bytes_to_dot(self):
        """The raw bytes of a multi-line answer, the ".\\r\\n" line included."""
        data = b""
        while True:
            line = self.raw_line()
            data += line
            if line == b".\r\n":
                return data

    def is_closed(self, timeout_s=5.0):
        """Whether the server has closed the connection (nothing more arrives)."""
        self.sock.settimeout(timeout_s)
        try:
            return self.reader.read(1) == b""
        except (socket.timeout, ConnectionResetError):
            return False

    def login(self, user, password):
        self.send("USER " + user)
        self.line()
        self.send("PASS " + password)
        return self.line()


def login_works(port, user, password, within_s=5.0):
    """Whether a fresh session logs in within the given time (the mailbox lock is free)."""
    try:
        with RawPop3(port, timeout_s=within_s) as client:
            reply = client.login(user, password)
            client.send("QUIT")
            return reply.startswith("+OK ")
    except (OSError, ConnectionClosed):
        return False


# A mail client in a process of its own, so that a test can kill it: logs in, marks the
# given messages deleted, says "ready" and then waits for a line on stdin; "close" makes it
# close the connection without QUIT, end of input makes it exit.
_HOLDING_CLIENT = r"""
import socket, sys
port, user, password, *deletions = sys.argv[1:]
sock = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
reader = sock.makefile("rb")
reader.readline()
for line in ["USER " + user, "PASS " + password] + ["DELE " + n for n in deletions]:
    sock.sendall(line.encode() + b"\r\n")
    reply = reader.readline()
    if not reply.startswith(b"+OK"):
        sys.exit("refused: %r" % reply)
print("ready", flush=True)
for command in sys.stdin:
    if command.strip() == "close":
        reader.close()
        sock.close()
        print("closed", flush=True)
"""


class HoldingClient:
    """A client process in the transaction state, with some messages marked deleted."""

    def __init__(self, port, user, password, deletions):
        self.process = track(subprocess.Popen([sys.executable, "-c", _HOLDING_CLIENT, str(port), user, password,
                                               *map(str, deletions)], stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        if self.process.stdout.readline().strip() != "ready":
            stop_process(self.process)
            raise RuntimeError("the client did not log in: %s" % self.process.stderr.read())

    def close_connection(self):
        self.process.stdin.write("close\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "closed":
            raise RuntimeError("the client did not close its connection")

    def kill(self):
        stop_process(self.process, sig=signal.SIGKILL)

    def close(self):
        stop_process(self.process, sig=signal.SIGKILL)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


def run_tests():
    """Runs the unittest cases of the calling script; exits non-zero when one fails."""
    unittest.main(verbosity=2)
