"""Data files the running proxy finds replaced: a symbolic link put in place of users.mfd
is never read or written through. The proxy says so in its log, keeps serving, and at its
end saves every other file, says what it could not save, and ends cleanly; the link's
target stays as it was."""

import os
import tempfile
import unittest

import postwick_fixture as fx

POSTWICK = None

TARGET_TEXT = b"export PATH\n"


class ReplacedDataFileTest(unittest.TestCase):

    def test_users_file_replaced_by_a_link_while_running(self):
        with fx.Postwick(POSTWICK) as proxy, tempfile.TemporaryDirectory() as elsewhere:
            proxy.add_user("ann", "")
            proxy.start()
            target = os.path.join(elsewhere, "bashrc")
            with open(target, "wb") as out:
                out.write(TARGET_TEXT)
            users = os.path.join(proxy.data_dir, "users.mfd")
            os.remove(users)
            os.symlink(target, users)
            refused = users + ": a symbolic link, and a data file is never read through one"
            # the proxy looks for changes of the users list every two seconds
            self.assertTrue(proxy.wait_for_log(refused), proxy.log_text())
            # written only at the end
            for name in ("accounts.mfd", "netconn.mfd"):
                self.assertFalse(os.path.exists(os.path.join(proxy.data_dir, name)), name)

            self.assertEqual(proxy.stop(), 0)
            self.assertTrue(os.path.islink(users))
            self.assertEqual(fx.read_bytes(target), TARGET_TEXT)
            self.assertIn("Not saved at the end: " + refused, proxy.log_text())
            self.assertIn("postwick: not saved at the end: " + refused, proxy.stderr_text())
            for name in ("accounts.mfd", "netconn.mfd"):
                self.assertTrue(os.path.isfile(os.path.join(proxy.data_dir, name)), name + " was not saved")


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
