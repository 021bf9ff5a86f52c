"""Measurements through kelm serve against kelm measure on the same simulated card: the same
stimulus and settings give the same traces and the same results file."""

import os
import subprocess
import unittest

import numpy as np

import kelm
from serve_fixture import FIRST_SETTINGS, KELM, ServerTestCase


def read_results(path):
    """The head's lines without the creation line, and the three data columns."""
    with open(path, newline="") as file:
        lines = file.read().split("\r\n")
    data_at = lines.index("[Data]") + 1
    head = [line for line in lines[:data_at] if not line.startswith("Created:")]
    data = np.array([[int(v) for v in line.split(",")] for line in lines[data_at:data_at + 8192]])
    return head, data


class MeasurementTest(ServerTestCase):
    def setUp(self):
        self.card = kelm.Instrument(self.server.resource)
        self.addCleanup(self.card.close)
        self.card.reset()
        self.folder = self.server.folder

    def kelm(self, *args):
        subprocess.run([KELM, *args], cwd=self.folder, check=True, capture_output=True)

    def test_traces_and_results_file_equal_kelm_measure(self):
        with open(os.path.join(self.folder, "KELM.ini"), "w", newline="") as file:
            file.write(FIRST_SETTINGS)
        cases = [("sine", "SIN", 1000, 20000, "10.24", 10240, 2, (0, 8)),
                 ("square", "SQU", 80, 12000, "5.12", 5120, 1, (2, 6))]
        for wave, function, hz, amplitude, rate_text, rate, loops, blocks in cases:
            with self.subTest(wave=wave):
                self.kelm("gen", wave, "--freq", str(hz), "--rate", rate_text, "--amp",
                          str(amplitude), "-o", "wave.csv")
                self.kelm("measure", "--wave", "wave.csv", "--settings", "KELM.ini", "--loops",
                          str(loops), "--blocks", f"{blocks[0]}:{blocks[1]}", "-o", "cli.csv")
                head, expected = read_results(os.path.join(self.folder, "cli.csv"))

                self.card.function = function
                self.card.frequency = hz
                self.card.amplitude = amplitude
                self.card.rate = rate
                self.card.loops = loops
                self.card.blocks = blocks
                traces = self.card.measure()
                # Outside the recorded blocks A and B keep what the card's memory held before:
                # an earlier measurement here, mid-scale in kelm measure's fresh process.
                recorded = slice(1024 * blocks[0], 1024 * blocks[1])
                for column, key in enumerate(("output", "a", "b")):
                    self.assertEqual(traces[key].dtype, np.int16)
                    part = slice(None) if key == "output" else recorded
                    np.testing.assert_array_equal(traces[key][part], expected[part, column], key)

                self.card.store_results("server.csv")
                server_head, server_data = read_results(os.path.join(self.server.data,
                                                                     "server.csv"))
                self.assertEqual(server_head, head)
                np.testing.assert_array_equal(server_data[recorded], expected[recorded])
                np.testing.assert_array_equal(server_data[:, 1], traces["a"])

    def test_sent_stimulus_is_played_and_formats_agree(self):
        rng = np.random.default_rng(7)
        samples = rng.integers(-30000, 30000, 8192).astype(np.int16)
        self.card.set_stimulus(samples)
        self.assertEqual(self.card.function, "DATA")
        np.testing.assert_array_equal(self.card.stimulus(), samples)
        self.card.blocks = (0, 8)
        traces = self.card.measure()
        # The output memory reads back what was sent; channel A is the loopback, a quarter.
        np.testing.assert_array_equal(traces["output"], samples)
        np.testing.assert_array_equal(traces["a"], np.round(samples / 4).astype(np.int16))

        little = self.card.query_block("TRACe:DATA? OUTput")
        self.card.set_format("INT,16", "NORMal")
        big = self.card.query_block("TRAC? OUT")
        self.assertEqual(little, bytes(np.frombuffer(big, ">i2").astype("<i2").tobytes()))
        self.card.set_format("REAL,32", "NORMal")
        self.assertEqual(self.card.trace("B").dtype, np.float32)
        np.testing.assert_array_equal(self.card.trace("B"), traces["b"].astype(np.float32))
        self.card.set_format("REAL,32", "SWAPped")
        np.testing.assert_array_equal(self.card.trace("A"), traces["a"].astype(np.float32))

        # The sent stimulus follows the byte order too.
        self.card.set_format("INT,16", "NORMal")
        self.card.set_stimulus(samples[::-1].copy())
        np.testing.assert_array_equal(self.card.stimulus(), samples[::-1])

    def test_abort_keeps_no_data_and_a_results_file_needs_one(self):
        self.card.function = "SIN"
        self.card.rate = 2560
        self.card.loops = 127  # 406 s of recording
        self.card.write("INITiate")
        with self.assertRaises(kelm.ScpiError) as again:
            self.card.write("INIT")  # one measurement at a time
        self.assertEqual(again.exception.code, -213)
        with self.assertRaises(kelm.ScpiError) as running:
            self.card.trace("A")
        self.assertEqual(running.exception.code, -230)
        self.card.abort()
        self.assertEqual(self.card.query("*OPC?"), "1")
        with self.assertRaises(kelm.ScpiError) as none:
            self.card.trace("A")
        self.assertEqual(none.exception.code, -230)
        with self.assertRaises(kelm.ScpiError) as no_file:
            self.card.store_results("nothing.csv")
        self.assertEqual(no_file.exception.code, -230)
        self.assertFalse(os.path.exists(os.path.join(self.server.data, "nothing.csv")))


if __name__ == "__main__":
    unittest.main()
