"""The Python package kelm against a running kelm serve: the PyMeasure driver, errors raised as
kelm.ScpiError, and the README's example script run as it stands."""

import os
import re
import subprocess
import sys
import unittest

import numpy as np

import kelm
from serve_fixture import ServerTestCase

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


class PyMeasureDriverTest(ServerTestCase):
    def setUp(self):
        self.card = kelm.KelmCard(self.server.resource)
        self.addCleanup(self.card.adapter.connection.close)
        self.card.write("*RST")

    def test_properties_and_a_measurement(self):
        self.assertEqual(self.card.id, "Kelm,Waveform Memory Card,simulated,1.0")
        self.card.rate = 5120
        self.card.loops = 2
        self.card.blocks = (0, 8)
        self.card.function = "SQU"
        self.card.frequency = 160
        self.card.amplitude = 8000
        self.assertEqual((self.card.rate, self.card.loops, self.card.blocks),
                         (5120, 2, (0, 8)))
        self.assertEqual((self.card.function, self.card.frequency, self.card.amplitude),
                         ("SQU", 160, 8000))
        traces = self.card.measure()
        self.assertEqual(sorted(traces), ["a", "b", "output"])
        self.assertEqual(traces["output"].max(), 8000)
        np.testing.assert_array_equal(traces["a"], np.round(traces["output"] / 4))
        self.assertEqual(self.card.ask("*OPC?"), "1")  # PyMeasure's own plumbing

    def test_averages_and_the_units_of_real_traces(self):
        self.assertEqual(self.card.averages, 1)
        self.card.averages = 4
        self.assertEqual(self.card.averages, 4)
        with self.assertRaises(ValueError):  # PyMeasure's validator
            self.card.averages = 300
        self.card.function = "SIN"
        self.card.blocks = (0, 8)
        counts = self.card.measure()
        self.card.set_format("REAL,32")
        # No calibration in this server's HOME: REAL,32 holds the counts, and says so.
        self.assertEqual(self.card.units, "COUN")
        real = self.card.traces()
        self.assertEqual(real["a"].dtype, np.float32)
        np.testing.assert_array_equal(real["a"], counts["a"].astype(np.float32))

    def test_values_are_checked_on_both_sides(self):
        with self.assertRaises(ValueError):  # PyMeasure's validator: no rate of the card
            self.card.rate = 1000
        with self.assertRaises(kelm.ScpiError) as refused:  # the server's check
            self.card.blocks = (0, 300)
        self.assertEqual(refused.exception.code, -222)

    def test_bode(self):
        self.card.amplitude = 20000
        curve = self.card.bode(100, 3000, 10)
        self.assertEqual(len(curve), 10)
        self.assertTrue(np.all(np.diff(curve["frequency_hz"]) > 0))
        self.assertAlmostEqual(self.card.bode_corner(), 1000, delta=5)


class ReadmeExampleTest(ServerTestCase):
    def test_bode_plot_script_runs(self):
        with open(README, encoding="utf-8") as file:
            scripts = re.findall(r"```python\n(.*?)```", file.read(), re.DOTALL)
        self.assertEqual(len(scripts), 1)
        environment = dict(os.environ, KELM_RESOURCE=self.server.resource, MPLBACKEND="Agg")
        run = subprocess.run([sys.executable, "-c", scripts[0]], cwd=self.server.folder,
                             env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Kelm,Waveform Memory Card,simulated", run.stdout)
        corner = float(re.search(r"corner ([\d.]+) Hz", run.stdout).group(1))
        self.assertAlmostEqual(corner, 1000, delta=5)
        with open(os.path.join(self.server.folder, "bode.png"), "rb") as png:
            self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
