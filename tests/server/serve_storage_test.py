"""MMEMory stores only inside the server's data folder: plain names, regular files, nothing
followed or waited for; MMEMory:CATalog? lists the folder."""

import csv
import os
import stat
import subprocess
import unittest

import kelm
from serve_fixture import KELM, Server, ServerTestCase


class StorageTest(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.card = kelm.Instrument(cls.server.resource)
        cls.card.function = "SIN"
        cls.card.measure()

    @classmethod
    def tearDownClass(cls):
        cls.card.close()
        super().tearDownClass()

    def refused(self, name):
        with self.assertRaises(kelm.ScpiError) as refusal:
            self.card.store_results(name)
        return refusal.exception

    def test_the_folder_is_made_private_and_holds_what_is_stored(self):
        self.assertEqual(stat.S_IMODE(os.stat(self.server.data).st_mode), 0o700)
        self.card.store_results("run1.csv")
        stored = os.path.join(self.server.data, "run1.csv")
        self.assertTrue(stat.S_ISREG(os.lstat(stored).st_mode))
        with open(stored, newline="") as file:
            self.assertEqual(file.read().count("\r\n"), 12 + 1 + 8192)
        self.assertFalse(os.path.exists(os.path.join(self.server.folder, "run1.csv")))

    def test_names_that_leave_the_folder_are_refused(self):
        outside = os.path.join(self.server.folder, "outside.csv")
        cases = [outside, "../outside.csv", "sub/outside.csv", "..", ".", ".hidden.csv", "",
                 "/dev/fd/7", "a" * 256, "tab\there.csv", "nul.csv\x00.txt", "~/.kelm"]
        for name in cases:
            with self.subTest(name=name[:40]):
                refusal = self.refused(name)
                self.assertEqual(refusal.code, -257, refusal.text)
        self.assertFalse(os.path.exists(outside))
        self.assertFalse(os.path.exists(os.path.join(self.server.data, "nul.csv")))
        self.assertFalse(any(name.startswith(".kelm") for name in os.listdir(self.server.data)))

    def test_links_fifos_devices_and_folders_in_the_folder_are_refused(self):
        victim = os.path.join(self.server.folder, "victim.txt")
        with open(victim, "w") as file:
            file.write("precious")
        os.symlink(victim, os.path.join(self.server.data, "link.csv"))
        os.symlink(self.server.folder, os.path.join(self.server.data, "folder-link"))
        os.mkfifo(os.path.join(self.server.data, "fifo.csv"))
        os.mkdir(os.path.join(self.server.data, "folder.csv"))
        names = ["link.csv", "fifo.csv", "folder.csv", "folder-link"]
        if os.geteuid() == 0:
            os.mknod(os.path.join(self.server.data, "null.csv"), stat.S_IFCHR | 0o600,
                     os.makedev(1, 3))
            names.append("null.csv")
        # Another client keeps being answered meanwhile: nothing waits for a FIFO's reader.
        other = kelm.Instrument(self.server.resource)
        self.addCleanup(other.close)
        for name in names:
            with self.subTest(name=name):
                refusal = self.refused(name)
                self.assertEqual(refusal.code, -257, refusal.text)
                self.assertIn(name, refusal.text)
                self.assertTrue(other.idn.startswith("Kelm,"))
        with open(victim) as file:
            self.assertEqual(file.read(), "precious")
        self.assertTrue(os.path.islink(os.path.join(self.server.data, "link.csv")))
        self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(self.server.data, "fifo.csv")).st_mode))

    def test_the_catalog_lists_the_regular_files(self):
        for name in ("b.csv", 'a "quoted".csv'):
            self.card.store_results(name)
        open(os.path.join(self.server.data, ".hidden"), "w").close()
        os.symlink("b.csv", os.path.join(self.server.data, "c-link.csv"))
        used, free, *entries = next(csv.reader([self.card.query("MMEMory:CATalog?")]))
        listed = {}
        for entry in entries:
            name, empty, size = entry.rsplit(",", 2)
            self.assertEqual(empty, "")
            listed[name] = int(size)
        for name in ("b.csv", 'a "quoted".csv'):
            self.assertEqual(listed[name], os.path.getsize(os.path.join(self.server.data, name)))
        self.assertNotIn(".hidden", listed)
        self.assertNotIn("c-link.csv", listed)
        self.assertEqual(int(used), sum(os.path.getsize(os.path.join(self.server.data, n))
                                        for n in listed))
        self.assertGreater(int(free), 0)


class DataDirOptionTest(unittest.TestCase):
    def test_given_folder_is_made_and_a_file_in_the_way_is_refused(self):
        server = Server("--data-dir", "given/deeper")
        try:
            card = kelm.Instrument(server.resource)
            card.function = "SQU"
            card.measure()
            card.store_results("r.csv")
            card.close()
            given = os.path.join(server.folder, "given", "deeper")
            self.assertTrue(os.path.isfile(os.path.join(given, "r.csv")))
            self.assertEqual(stat.S_IMODE(os.stat(given).st_mode), 0o700)
            server.wait_for_log(r"data folder: given/deeper \(MMEMory stores here\)")
        finally:
            self.assertEqual(server.stop(), 0)
        blocked = os.path.join(server.folder, "a-file")
        open(blocked, "w").close()
        run = subprocess.run([KELM, "serve", "--port", "0", "--data-dir", blocked + "/serve"],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("--data-dir " + blocked + "/serve", run.stderr)


if __name__ == "__main__":
    unittest.main()
