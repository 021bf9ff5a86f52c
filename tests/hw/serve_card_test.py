"""kelm serve on the real card's library, against the FUSE stand-in of its driver (kelm_fuse_card):
a card pulled during a measurement fails it with the card's word, and the next INITiate looks for
the card again, so a card plugged back in measures without a restart of the server."""

import os
import subprocess
import tempfile
import time
import unittest

import kelm
from serve_fixture import Server

FUSE_CARD = os.environ["KELM_FUSE_CARD"]
HW_LIBRARY_DIR = os.environ["KELM_HW_LIBRARY_DIR"]
CANNOT_MOUNT = 77


class StandIn:
    """kelm_fuse_card mounted in a fresh folder; skips the test where FUSE cannot mount."""

    def __init__(self):
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            raise unittest.SkipTest("no usable /dev/fuse: the real card's library is not tested")
        self.folder = tempfile.mkdtemp(prefix="kelm_fuse_card.")
        self.mount = os.path.join(self.folder, "mnt")
        os.mkdir(self.mount)
        self.process = subprocess.Popen([FUSE_CARD, self.mount])
        folder_device = os.stat(self.folder).st_dev
        deadline = time.monotonic() + 10
        while not self._served(folder_device):
            if self.process.poll() is not None:
                if self.process.returncode == CANNOT_MOUNT:
                    raise unittest.SkipTest("FUSE cannot mount on this machine")
                raise AssertionError(f"kelm_fuse_card ended with {self.process.returncode}")
            if time.monotonic() > deadline:
                raise AssertionError("kelm_fuse_card did not serve within 10 s")
            time.sleep(0.02)

    def _served(self, folder_device):
        try:
            return os.stat(self.device).st_dev != folder_device
        except OSError:
            return False

    @property
    def device(self):
        return os.path.join(self.mount, "kelm0")

    def tell(self, control, text):
        with open(os.path.join(self.mount, control), "w") as file:
            file.write(text)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)  # auto_unmount takes the mount with it


class ServeCardTest(unittest.TestCase):
    def test_a_pulled_card_fails_the_measurement_and_is_found_again(self):
        stand_in = StandIn()
        self.addCleanup(stand_in.close)
        server = Server(env={"LD_LIBRARY_PATH": HW_LIBRARY_DIR, "DOVPCC_DEVICE": stand_in.device,
                             "DOVPCC_SYSFS": os.path.join(stand_in.mount, "sysfs")})
        self.addCleanup(server.stop)
        card = kelm.Instrument(server.resource, timeout=120)
        self.addCleanup(card.close)
        self.assertEqual(card.idn.split(",")[2], "hardware")
        card.write("SOUR:FUNC SIN;:SENS:RATE 102400;LOOP 1")
        self.assertEqual(len(card.measure()["a"]), 8192)

        # Pulled in the upload of channel A, before the driver knows: the bus reads 0xFF.
        stand_in.tell("unplug", "100")
        with self.assertRaises(kelm.ScpiError) as failed:
            card.measure()
        self.assertEqual(failed.exception.code, -200)
        self.assertIn("the card failed", failed.exception.text)
        self.assertIn("the card was removed", failed.exception.text)

        # Plugged in again: the old device file is the removed card's; the server opens anew.
        stand_in.tell("plug", "1")
        self.assertEqual(len(card.measure()["b"]), 8192)
        server.wait_for_log(r"card found again")
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
