"""Averaging and volts through kelm serve, driven by PyVISA: SENSe:AVERage:COUNt and its effect
on the noise of a measurement, and FORMat:DATA REAL,32 in volts once the card is calibrated (in
counts, and TRACe:UNIT? says so, without a calibration)."""

import os
import subprocess
import tempfile
import unittest

import numpy as np

import kelm
from serve_fixture import KELM, ServerTestCase

# Input paths as a real card's may be: their own gains and offsets, both wired to the output.
INPUTS_MODEL = "dut = thru\na_gain = 1.02\na_offset = 120\nb_gain = 0.97\nb_offset = -80\n"
OUTPUT_VOLTS = 5.0


def model_home(model):
    """A HOME folder with the model file in it, and the environment that uses both."""
    home = tempfile.mkdtemp(prefix="kelm-home-")
    path = os.path.join(home, "card.model")
    with open(path, "w") as file:
        file.write(model)
    return home, {"HOME": home, "DOVPCC_SIM_MODEL": path}


class AveragingTest(ServerTestCase):
    home, server_env = model_home("dut = thru\nnoise_rms = 200\nseed = 3\n")

    def setUp(self):
        self.card = kelm.Instrument(self.server.resource)
        self.addCleanup(self.card.close)
        self.card.reset()

    def residual(self):
        """RMS of channel A against its noiseless value, the output / 4."""
        traces = self.card.measure()
        return np.sqrt(np.mean((traces["a"] - traces["output"] / 4.0) ** 2))

    def test_count_is_kept_checked_and_averages_the_noise_away(self):
        self.assertEqual(self.card.averages, 1)
        for bad in ("0", "257", "2.5"):
            with self.subTest(bad=bad), self.assertRaises(kelm.ScpiError) as refused:
                self.card.write(f"SENSe:AVERage:COUNt {bad}")
            self.assertIn(refused.exception.code, (-222, -224))
        self.assertEqual(self.card.averages, 1)

        self.card.function = "SIN"
        self.card.frequency = 1000
        self.card.blocks = (0, 8)
        once = self.residual()
        self.card.write("SENS:AVER:COUN 16")
        self.assertEqual(self.card.query("SENSe:AVERage:COUNt?"), "16")
        sixteen = self.residual()
        # 200 raw counts of noise are 50 after the card's division by 4; 16 recordings take it
        # to 12.5.
        self.assertAlmostEqual(once, 50, delta=5)
        self.assertAlmostEqual(sixteen, 12.5, delta=2)

        # The Bode curve averages each point: its signal to noise rises too.
        self.card.averages = 1
        single = self.card.bode(100, 3000, 10)
        self.card.averages = 16
        averaged = self.card.bode(100, 3000, 10)
        self.assertGreaterEqual(np.median(averaged["snr_db"]) - np.median(single["snr_db"]), 10)

        self.card.reset()
        self.assertEqual(self.card.averages, 1)


class VoltsTest(ServerTestCase):
    home, server_env = model_home(INPUTS_MODEL)

    @classmethod
    def setUpClass(cls):
        environment = dict(os.environ, **cls.server_env)
        for args in (["calibrate", "set", "--output-volts", str(OUTPUT_VOLTS)],
                     ["calibrate", "inputs", "--rate", "10.24"]):
            subprocess.run([KELM, *args], cwd=cls.home, env=environment, check=True,
                           capture_output=True)
        super().setUpClass()

    def setUp(self):
        self.card = kelm.Instrument(self.server.resource)
        self.addCleanup(self.card.close)
        self.card.reset()
        self.card.function = "SIN"
        self.card.frequency = 300
        self.card.amplitude = 30000
        self.card.blocks = (0, 8)

    def test_real_traces_are_volts_at_a_calibrated_rate(self):
        counts = self.card.measure()
        self.assertEqual(self.card.units, "counts")  # INT,16 is always counts
        self.card.set_format("REAL,32")
        self.assertEqual(self.card.units, "volts")
        volts = self.card.traces()
        self.assertEqual(volts["a"].dtype, np.float32)
        np.testing.assert_allclose(volts["output"], counts["output"] * OUTPUT_VOLTS / 32767,
                                   rtol=1e-6)
        # Both inputs on the output within 0.2 % of full scale at every sample.
        for key in ("a", "b"):
            worst = np.max(np.abs(volts[key] - volts["output"]))
            self.assertLess(worst, 0.002 * OUTPUT_VOLTS, key)
        # The counts alone are far off: the calibration is what puts them there.
        self.assertGreater(np.max(np.abs(counts["a"] * 4 - counts["output"])), 500)

    def test_real_traces_stay_counts_without_a_calibration_and_a_damaged_one_is_an_error(self):
        self.card.rate = 5120  # calibrated at 10.24 kHz only
        self.card.set_format("REAL,32")
        traces = self.card.measure()
        self.assertEqual(self.card.units, "counts")
        np.testing.assert_array_equal(traces["output"], np.round(traces["output"]))
        self.assertEqual(traces["output"].max(), 30000)

        damaged = os.path.join(self.home, ".kelm", "calibration", "inputs-5.12kHz.txt")
        with open(damaged, "w") as file:
            file.write("format = kelm-calibration 1\nkind = inputs\n")
        self.addCleanup(os.remove, damaged)
        with self.assertRaises(kelm.ScpiError) as refused:
            self.card.trace("A")
        self.assertEqual(refused.exception.code, -200)
        self.assertIn(damaged, refused.exception.text)
        self.card.set_format("INT,16")
        self.assertEqual(self.card.trace("A").dtype, np.int16)


if __name__ == "__main__":
    unittest.main()
