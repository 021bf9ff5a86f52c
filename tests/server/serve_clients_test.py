"""Several clients on one kelm serve: one controls the card, the others may query; a stalled or
vanished client harms no one and leaves the card stopped; a signal stops the card and the
server with status 0."""

import os
import signal
import socket
import subprocess
import time
import unittest

import kelm
from serve_fixture import KELM, Server, ServerTestCase, read_line

TRACE_NAME = "ports.trace"


def card_running(server):
    """Whether the simulated card runs, from its port trace: register 8 toggles between idle and
    running at every write of 7 (strobe 8 + 32 = 40 on port C, 770)."""
    with open(os.path.join(server.folder, TRACE_NAME)) as trace:
        toggles = sum(1 for line in trace if line.strip() == "W 770 40")
    return toggles % 2 == 1


def wait_until_running(server):
    """The worker starts the card a moment after INITiate was taken."""
    deadline = time.monotonic() + 20
    while not card_running(server):
        if time.monotonic() > deadline:
            raise AssertionError("the card never started")
        time.sleep(0.02)


class ClientsTest(ServerTestCase):
    server_args = ("--stall-timeout", "1")

    @classmethod
    def setUpClass(cls):
        cls.server_env = {"DOVPCC_SIM_TRACE": TRACE_NAME}
        super().setUpClass()

    def connect(self):
        card = kelm.Instrument(self.server.resource)
        self.addCleanup(card.close)
        return card

    def long_measurement(self, card):
        """Starts a measurement of 2.56 kHz x 100 loops (320 s); returns once the card runs."""
        card.write("SOUR:FUNC SIN;:SENS:RATE 2560;LOOP 100;:INIT")
        wait_until_running(self.server)

    def test_one_client_controls_the_others_query(self):
        first, second = self.connect(), self.connect()
        first.reset()
        first.frequency = 500
        self.assertEqual(second.idn, "Kelm,Waveform Memory Card,simulated,1.0")
        self.assertEqual(second.frequency, 500)
        self.assertEqual(second.query("SENS:RATE?;LOOP?;:FORM:DATA?"), "10240;2;INT,16")
        for command in ("SOUR:FREQ 600", "INIT", "*RST", "TRAC:DATA? A", "*OPC?", "BODE:INIT"):
            with self.subTest(command=command):
                with self.assertRaises(kelm.ScpiError) as refused:
                    second.query(command)
                self.assertEqual(refused.exception.code, -200)
                self.assertIn("in use by another client", refused.exception.text)
        self.assertEqual(first.frequency, 500)
        first.release()
        second.frequency = 600
        with self.assertRaises(kelm.ScpiError):
            first.frequency = 700
        released = self.server.log_count("released the card")
        second.close()  # disconnecting releases control too
        self.server.wait_for_log("released the card", after=released)
        first.frequency = 700
        self.assertEqual(first.frequency, 700)

    def test_others_are_served_while_a_measurement_runs(self):
        measuring, other = self.connect(), self.connect()
        self.long_measurement(measuring)
        self.assertEqual(other.idn.split(",")[0], "Kelm")
        self.assertEqual(other.loops, 100)
        # The answer above came while the measurement still ran.
        with self.assertRaises(kelm.ScpiError) as running:
            measuring.trace("A")
        self.assertIn("running", running.exception.text)
        measuring.abort()
        self.assertFalse(card_running(self.server))

    def test_stalled_client_is_dropped_without_delaying_others(self):
        stalled = self.server.raw()
        self.addCleanup(stalled.close)
        stalled.sendall(b"*IDN?\n")
        self.assertTrue(read_line(stalled).startswith("Kelm"))
        stalled.sendall(b"SOUR:FREQ 12")  # and nothing more
        other = self.connect()
        self.assertEqual(other.idn.split(",")[0], "Kelm")
        self.server.wait_for_log(r"dropped: stalled in the middle of a command")
        stalled.settimeout(10)
        self.assertEqual(stalled.recv(100), b"")  # closed by the server
        # The half command never ran: the frequency is not 12, and control is free.
        self.assertNotEqual(other.frequency, 12)
        other.frequency = 13

    def test_client_leaving_mid_measurement_leaves_the_card_stopped(self):
        leaving = self.connect()
        self.long_measurement(leaving)
        leaving.close()
        self.server.wait_for_log(r"left during a measurement: the card was stopped")
        self.assertFalse(card_running(self.server))
        # The card and control are free for the next client.
        next_client = self.connect()
        next_client.write("SOUR:FUNC SQU;:SENS:RATE 10240;LOOP 1")
        self.assertEqual(len(next_client.measure()["b"]), 8192)

    def test_reset_connection_mid_block(self):
        rude = self.server.raw()
        rude.sendall(b"SOUR:DATA #516384" + b"\x01" * 1000)
        rude.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        rude.close()  # a reset, not a clean close
        card = self.connect()
        self.assertEqual(card.query("*IDN?").split(",")[1], "Waveform Memory Card")
        self.assertNotEqual(card.function, "DATA")


class SignalTest(unittest.TestCase):
    def test_signals_stop_the_card_and_exit_zero(self):
        # SIGHUP too: a closed terminal ends the server as a termination request does.
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum):
                server = Server(env={"DOVPCC_SIM_TRACE": TRACE_NAME})
                self.addCleanup(server.stop)
                card = kelm.Instrument(server.resource)
                self.addCleanup(card.close)
                card.write("SOUR:FUNC SIN;:SENS:RATE 2560;LOOP 100;:INIT")
                wait_until_running(server)
                self.assertEqual(server.stop(signum), 0)
                self.assertFalse(card_running(server))
                self.assertTrue(any("stopped; the card is stopped" in line
                                    for line in server.lines), server.lines)

    def test_refused_addresses_and_options(self):
        # 192.0.2.1 belongs to no machine (documentation range): the warning comes, the bind fails.
        cases = [(["--listen", "192.0.2.1"], ["no authentication", "cannot listen on 192.0.2.1"]),
                 (["--listen", "not-an-address"], ["cannot listen on not-an-address"]),
                 (["--port", "70000"], ["--port 70000: give 0 to 65535"]),
                 (["--stall-timeout", "0"], ["--stall-timeout: give a number of seconds"])]
        # Timeouts that would overflow the timers, and client counts out of bounds.
        for value in ("inf", "1e30", "nan", "-1", "3601"):
            cases.append((["--stall-timeout", value],
                          ["--stall-timeout: give a number of seconds above 0 and at most 3600"]))
        for value in ("0", "86401", "inf"):
            cases.append((["--lock-timeout", value],
                          ["--lock-timeout: give a number of seconds above 0 and at most 86400"]))
        for value in ("0", "1001"):
            cases.append((["--max-clients", value], [f"--max-clients {value}: give 1 to 1000"]))
        for args, texts in cases:
            with self.subTest(args=args):
                command = [KELM, "serve", *args]
                if "--port" not in args:
                    command += ["--port", "0"]  # never the usual port, should it listen
                run = subprocess.run(command, capture_output=True, text=True, timeout=30)
                self.assertEqual(run.returncode, 2, run.stderr)
                for text in texts:
                    self.assertIn(text, run.stderr)

if __name__ == "__main__":
    unittest.main()
