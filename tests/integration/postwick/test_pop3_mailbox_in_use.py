"""Two sessions on one mailbox: the second login waits for the first session's lock.

The server's wait for a held mailbox is 60 s unless vazudid.ini shortens it with
[POP3] LockTimeout (seconds); these tests ask for 3 s and accept either wait."""

import time
import unittest

import postwick_fixture as fx

POSTWICK = None

PASSWORD = "Secret-9"
ASKED_WAIT_S = 3
LONGEST_WAIT_S = 60
LATE_S = 5
IN_USE = "-ERR [IN-USE] Mail box is in use."
SIGN_OFF = "+OK Dozi Vuvizo signed off"


class MailboxInUseTest(unittest.TestCase):

    def setUp(self):
        self.proxy = fx.Postwick(POSTWICK, settings={"POP3": {"LockTimeout": str(ASKED_WAIT_S)}})
        self.addCleanup(self.proxy.close)
        folder = self.proxy.add_user("ann", PASSWORD)
        self.message = fx.seed_message(folder, 17, fx.sample_message(17))
        self.proxy.start()
        self.first = fx.RawPop3(self.proxy.port)
        self.addCleanup(self.first.close)
        self.assertTrue(self.first.login("ann", PASSWORD).startswith("+OK ann has 1 messages"))

    def second_login(self):
        """A second session up to its PASS reply; answers the reply and the seconds it took."""
        second = fx.RawPop3(self.proxy.port, timeout_s=LONGEST_WAIT_S + LATE_S)
        self.addCleanup(second.close)
        second.send("USER ann")
        second.line()
        started = time.monotonic()
        second.send("PASS " + PASSWORD)
        return second, second.line(), time.monotonic() - started

    def test_second_login_is_refused_after_the_wait_and_signed_off(self):
        second, reply, waited_s = self.second_login()
        self.assertEqual(reply, IN_USE)
        self.assertGreaterEqual(waited_s, ASKED_WAIT_S - 0.5, "refused without waiting for the lock")
        self.assertLess(waited_s, LONGEST_WAIT_S + LATE_S)
        self.assertEqual(second.line(), SIGN_OFF)
        self.assertTrue(second.is_closed())
        # The refused session took nothing from the first one.
        self.first.send("STAT")
        self.assertRegex(self.first.line(), r"^\+OK 1 \d+$")
        self.first.send("DELE 1")
        self.first.line()
        self.first.send("QUIT")
        self.assertEqual(self.first.line(), SIGN_OFF)
        self.assertEqual(fx.message_files(self.proxy.mail_folder("ann")), [])

    def test_waiting_login_gets_in_when_the_first_session_quits(self):
        second = fx.RawPop3(self.proxy.port, timeout_s=LONGEST_WAIT_S + LATE_S)
        self.addCleanup(second.close)
        second.send("USER ann")
        second.line()
        second.send("PASS " + PASSWORD)
        # Both logins' PASS read: the second one now waits for the mailbox.
        self.assertTrue(self.proxy.wait_for_log("RECV:PASS", count=2))
        self.first.send("DELE 1")
        self.first.line()
        self.first.send("QUIT")
        self.assertEqual(self.first.line(), SIGN_OFF)
        started = time.monotonic()
        self.assertEqual(second.line(), "+OK ann has 0 messages (0b)")
        self.assertLess(time.monotonic() - started, 2, "the login waited on after the lock was freed")


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
