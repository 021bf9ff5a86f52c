"""kelm serve under clients that ask much, read nothing, go silent, come in numbers or half-close:
its memory stays bounded, others are answered, its log never stops it, and error texts stay one
printable line."""

import fcntl
import os
import re
import resource
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import kelm
from serve_fixture import KELM, Server, ServerTestCase, read_line

# One message of 64999 bytes: as many stimulus queries as fit, each a 16 KiB answer.
FLOOD_LINE = b"SOUR:DATA?;" * (65000 // 11) + b"\n"


def resident_bytes(server):
    with open(f"/proc/{server.process.pid}/status") as status:
        kilobytes = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return kilobytes * 1024


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def send_until_full(connection, data, times):
    """Sends data times over, or as much as the server takes before its input stops."""
    connection.setblocking(False)
    pending = data * times
    deadline = time.monotonic() + 5
    while pending and time.monotonic() < deadline:
        try:
            pending = pending[connection.send(pending):]
        except BlockingIOError:
            time.sleep(0.01)
    connection.setblocking(True)
    connection.settimeout(10)


class OutputBudgetTest(ServerTestCase):
    server_args = ("--stall-timeout", "2")

    def test_clients_asking_much_and_reading_nothing_grow_nothing(self):
        setter = kelm.Instrument(self.server.resource)
        setter.write("SOUR:FUNC SIN")
        setter.release()
        setter.close()
        before = resident_bytes(self.server)

        # One long message after another: each stops at the budget, answered with an empty line.
        long_lines = self.server.raw()
        self.addCleanup(long_lines.close)
        send_until_full(long_lines, FLOOD_LINE, 3)
        long_lines.sendall(b"SYST:ERR?\n")
        # Short messages without end from a client that never reads: dropped after its stall.
        unread = self.server.raw()
        self.addCleanup(unread.close)
        send_until_full(unread, b"SOUR:DATA?\n", 20000)

        other = self.open()
        for _ in range(20):
            self.assertTrue(other.query("*IDN?").startswith("Kelm,"))
        self.server.wait_for_log(r"dropped: does not read its answers")
        # 1 MiB per client and the answer in hand, where it was 400 MiB a message.
        self.assertLess(resident_bytes(self.server) - before, 100 * 1024 * 1024)

        for _ in range(3):
            self.assertEqual(read_line(long_lines), "")
        code, text = read_line(long_lines).split(",", 1)
        self.assertEqual(code, "-430")
        self.assertIn("Query DEADLOCKED;more than 1048576 bytes of answers", text)


class ErrorTextTest(ServerTestCase):
    def test_error_texts_are_one_printable_line_of_at_most_255_bytes(self):
        card = self.open()
        # A line feed inside a block parameter: the error names the parameter, escaped.
        card.write("SOUR:FREQ #15ab\ncd")
        code, text = self.next_error(card)
        self.assertEqual(code, -120)
        self.assertIn("ab\\x0Acd", text)
        self.assertEqual(card.query("*IDN?"), "Kelm,Waveform Memory Card,simulated,1.0")

        card.write("B" * 60000)
        line = card.query("SYST:ERR?")
        self.assertEqual(line.split(",")[0], "-113")
        self.assertLessEqual(len(line), len('-113,""') + 255)

        card.write('SOUR:FUNC "\x1b[2J\rclient 9 controls the card"')
        code, text = self.next_error(card)
        self.assertIn("\\x1B[2J\\x0Dclient 9 controls the card", text)
        self.server.wait_for_log(r"\\x1B\[2J\\x0Dclient 9 controls the card")
        self.assertFalse([line for line in self.server.lines if "\x1b" in line or "\r" in line])


class HalfCloseTest(ServerTestCase):
    def test_a_half_closed_client_gets_its_answers_and_keeps_its_measurement(self):
        connection = self.server.raw()
        self.addCleanup(connection.close)
        connection.sendall(b"*RST;SOUR:FUNC SIN;:SENS:RATE 10240;LOOP 2;:INIT;*OPC?;:SYST:ERR?\n"
                           b"*IDN?\n")
        connection.shutdown(socket.SHUT_WR)
        self.assertEqual(read_line(connection), '1;0,"No error"')
        self.assertTrue(read_line(connection).startswith("Kelm,"))
        self.assertEqual(connection.recv(1), b"")  # closed once everything was answered
        self.server.wait_for_log(r"the measurement ended")
        self.assertFalse([line for line in self.server.lines if "left during a measurement" in line])


class LockTimeoutTest(ServerTestCase):
    server_args = ("--lock-timeout", "1")

    def connect(self):
        card = kelm.Instrument(self.server.resource)
        self.addCleanup(card.close)
        return card

    def test_a_silent_controller_loses_control_but_not_while_it_measures(self):
        first, second = self.connect(), self.connect()
        first.frequency = 500
        with self.assertRaises(kelm.ScpiError):
            second.frequency = 600
        self.server.wait_for_log(r"client \d+ was idle for 1 s with control of the card")
        second.frequency = 600
        second.release()

        first.write("SOUR:FUNC SIN;:SENS:RATE 2560;LOOP 100;:INIT")
        time.sleep(2.5)  # past the lock timeout, with the measurement running
        with self.assertRaises(kelm.ScpiError) as refused:
            second.frequency = 700
        self.assertIn("in use by another client", refused.exception.text)
        first.abort()
        first.release()


class ClientLimitTest(unittest.TestCase):
    def test_clients_beyond_the_limit_are_refused_in_one_line(self):
        server = Server("--max-clients", "3")
        self.addCleanup(server.stop)
        served = [server.raw() for _ in range(3)]
        for connection in served:
            self.addCleanup(connection.close)
            connection.sendall(b"*IDN?\n")
            self.assertTrue(read_line(connection).startswith("Kelm,"))
        with server.raw() as extra:
            self.assertEqual(read_line(extra), '-200,"Execution error;too many clients '
                                               '(3, --max-clients); try again later"')
            self.assertEqual(extra.recv(1), b"")
        served[0].close()
        server.wait_for_log(r"client 1 disconnected")
        with server.raw() as later:
            later.sendall(b"*IDN?\n")
            self.assertTrue(read_line(later).startswith("Kelm,"))
        self.assertEqual(server.stop(), 0)

    def test_out_of_descriptors_refuses_without_spinning(self):
        limit = 40
        server = Server("--max-clients", "500", preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_NOFILE, (limit, limit)))
        self.addCleanup(server.stop)
        kept, refusals = [], []
        for _ in range(limit):
            connection = server.raw()
            self.addCleanup(connection.close)
            connection.sendall(b"*IDN?\n")
            line = read_line(connection)
            if line.startswith("Kelm,"):
                kept.append(connection)
            else:
                refusals.append(line)
        self.assertTrue(kept and refusals)
        for line in refusals:
            self.assertEqual(line, '-200,"Execution error;no descriptor left for another client; '
                                   'try again later"')
        # One more client waiting to be accepted: the server refuses it and rests.
        waiting = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        self.addCleanup(waiting.close)
        start = cpu_seconds(server.process.pid)
        time.sleep(2)
        self.assertLess(cpu_seconds(server.process.pid) - start, 0.5)
        self.assertEqual(waiting.recv(200).split(b";")[0], b'-200,"Execution error')
        # A descriptor given back serves a client again.
        kept.pop().close()
        time.sleep(0.5)
        with server.raw() as later:
            later.sendall(b"*IDN?\n")
            self.assertTrue(read_line(later).startswith("Kelm,"))
        self.assertEqual(server.stop(), 0)


class UnreadLogTest(unittest.TestCase):
    def test_a_log_nobody_reads_stops_nothing_and_counts_what_it_dropped(self):
        folder = tempfile.mkdtemp(prefix="kelm-serve-")
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ: the smallest pipe
        environment = dict(os.environ, HOME=folder)
        environment.pop("XDG_DATA_HOME", None)
        process = subprocess.Popen([KELM, "serve", "--port", "0"], cwd=folder, env=environment,
                                   stderr=write_end)
        os.close(write_end)
        self.addCleanup(os.close, read_end)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        head = b""
        while not (listening := re.search(rb"listening on 127\.0\.0\.1:(\d+)\n", head)):
            head += os.read(read_end, 1)
        port = int(listening.group(1))

        # Now nobody reads: far more log than the pipe and the log's buffer hold.
        bad = ";".join(f"BAD{i}" for i in range(20)).encode() + b"\n"
        for _ in range(300):
            with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
                connection.sendall(bad + b"*IDN?\n")
                self.assertTrue(read_line(connection).startswith("Kelm,"))
        card = kelm.Instrument(f"TCPIP::127.0.0.1::{port}::SOCKET")
        self.assertTrue(card.idn.startswith("Kelm,"))
        card.close()

        # Read again: the count of what was dropped comes before the next line.
        drained = []
        reader = threading.Thread(target=lambda: drained.append(_read_all(read_end)))
        reader.start()
        time.sleep(0.5)
        with socket.create_connection(("127.0.0.1", port), timeout=10):
            pass
        time.sleep(0.5)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0)
        reader.join(timeout=30)
        self.assertRegex(drained[0].decode(), r"kelm serve: \d+ log lines dropped")
        self.assertIn("stopped; the card is stopped", drained[0].decode())


def _read_all(fd):
    chunks = []
    while chunk := os.read(fd, 65536):
        chunks.append(chunk)
    return b"".join(chunks)


if __name__ == "__main__":
    unittest.main()
