"""kelm serve in its own process on a free loopback port, for tests that drive it as a client."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import pyvisa

KELM = os.environ["KELM_PROGRAM"]

# The settings file the run command puts in place (10.24 kHz, 1 loop, blocks 0 to 7, A and B on).
FIRST_SETTINGS = ("Kelm Output file \r\nCreated:01-01-2026 00:00:00 \r\n[SampleRate]\r\n 49\r\n"
                  "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 7\r\n[Channelin]\r\n 1\r\n 1\r\n")


class Server:
    """kelm serve --port 0 in a folder of its own (its HOME too, so its data folder is
    `data`); its log is collected as it comes."""

    def __init__(self, *args, env=None, **popen):
        self.folder = tempfile.mkdtemp(prefix="kelm-serve-")
        # HOME is the server's folder unless given: no calibration of the machine's applies, and
        # MMEMory stores under it.
        environment = dict(os.environ, HOME=self.folder)
        environment.pop("XDG_DATA_HOME", None)
        environment.update(env or {})
        self.data = os.path.join(environment["HOME"], ".local", "share", "kelm", "serve")
        self.process = subprocess.Popen([KELM, "serve", "--port", "0", *args], cwd=self.folder,
                                        env=environment, stderr=subprocess.PIPE, text=True,
                                        errors="backslashreplace", **popen)
        self.lines = []
        self._ended = False  # standard error closed: no more lines come
        self._changed = threading.Condition()
        self._collector = threading.Thread(target=self._collect, daemon=True)
        self._collector.start()
        listening = self.wait_for_log(r"listening on 127\.0\.0\.1:(\d+)")
        self.port = int(listening.group(1))
        self.resource = f"TCPIP::127.0.0.1::{self.port}::SOCKET"

    def _collect(self):
        for line in self.process.stderr:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def log_count(self, pattern):
        with self._changed:
            return sum(1 for line in self.lines if re.search(pattern, line))

    def wait_for_log(self, pattern, timeout=20, after=0):
        """The first log line matching pattern after the first `after` such lines, waiting for
        it to come."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                matches = [m for m in (re.search(pattern, line) for line in self.lines) if m]
                if len(matches) > after:
                    return matches[after]
                left = deadline - time.monotonic()
                if left <= 0 or self._ended:
                    raise AssertionError(f"no log line {pattern!r} in {self.lines}")
                self._changed.wait(min(left, 0.2))

    def stop(self, signum=signal.SIGTERM):
        """Sends the signal and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signum)
        status = self.process.wait(timeout=30)
        self._collector.join(timeout=10)
        self.process.stderr.close()
        return status

    def raw(self):
        """A plain TCP connection, for what a VISA client would never send."""
        connection = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return connection


def read_line(connection):
    line = b""
    while not line.endswith(b"\n"):
        chunk = connection.recv(1)
        if not chunk:
            raise AssertionError(f"connection closed after {line!r}")
        line += chunk
    return line.decode("latin-1").rstrip("\n")


class ServerTestCase(unittest.TestCase):
    """One server for the class; it must end with status 0 on SIGTERM."""

    server_args = ()
    server_env = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(*cls.server_args, env=cls.server_env)
        cls.manager = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.manager.close()
        status = cls.server.stop()
        assert status == 0, f"kelm serve ended with {status}: {cls.server.lines}"

    def open(self, **options):
        """A PyVISA connection through the pure-Python backend."""
        options.setdefault("read_termination", "\n")
        options.setdefault("write_termination", "\n")
        resource = self.manager.open_resource(self.server.resource, timeout=10000, **options)
        self.addCleanup(resource.close)
        return resource

    def next_error(self, resource):
        code, text = resource.query("SYSTem:ERRor?").split(",", 1)
        return int(code), text
