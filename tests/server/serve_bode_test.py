"""Bode curves through kelm serve against kelm bode on the same simulated card."""

import json
import os
import subprocess
import unittest

import numpy as np

import kelm
from serve_fixture import KELM, ServerTestCase


class BodeTest(ServerTestCase):
    def setUp(self):
        self.card = kelm.Instrument(self.server.resource)
        self.addCleanup(self.card.close)
        self.card.reset()

    def kelm_bode(self, *args):
        run = subprocess.run([KELM, "bode", *args], cwd=self.server.folder, check=True,
                             capture_output=True)
        return run.stdout

    def test_curve_equals_kelm_bode(self):
        for mode, points in (("single", 40), ("stepped", 4)):
            with self.subTest(mode=mode):
                args = ["--rate", "10.24", "--from", "20", "--to", "4000", "--points", str(points),
                        "--mode", mode, "--amp", "20000", "--loops", "2"]
                summary = json.loads(self.kelm_bode(*args, "-o", "cli.csv", "--json"))
                with open(os.path.join(self.server.folder, "cli.csv"), "rb") as file:
                    csv = file.read()

                self.card.rate = 10240
                self.card.amplitude = 20000
                curve = self.card.bode(20, 4000, points, mode.upper())
                self.assertEqual(self.card.query_block("BODE:DATA?"), csv)
                self.assertEqual(len(curve), points)
                self.assertEqual(curve.dtype.names[:3], ("frequency_hz", "gain_db", "phase_deg"))
                corner = self.card.bode_corner()
                self.assertAlmostEqual(corner, summary["corner_hz"], delta=1e-9 * corner)
                # The simulated card's RC low-pass has its corner at 1 kHz.
                self.assertAlmostEqual(corner, 1000, delta=5)

    def test_settings_that_make_no_curve(self):
        cases = [("BODE:FREQ:STAR 6000;STOP 7000", -221),  # above half the rate
                 ("BODE:FREQ:STAR 20;STOP 40;:BODE:POIN 4000", -221),
                 ("BODE:FREQ:STAR 20;STOP 4000;:BODE:POIN 40;:SOUR:VOLT:AMPL 0", -221)]
        for settings, code in cases:
            with self.subTest(settings=settings):
                self.card.write(settings)
                with self.assertRaises(kelm.ScpiError) as refused:
                    self.card.write("BODE:INIT")
                self.assertEqual(refused.exception.code, code)
                self.card.reset()


if __name__ == "__main__":
    unittest.main()
