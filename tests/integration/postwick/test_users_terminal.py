"""`postwick users add` and `entries add` typed at a terminal: the password is asked for,
twice, and never shown; an empty one or two that differ change nothing. A pseudo-terminal
stands for the user's terminal."""

import os
import pty
import select
import time
import unittest
from collections import namedtuple

import postwick_fixture as fx

POSTWICK = None

ANSWER_TIMEOUT_S = 20.0
PASSWORD = "Tr0ub4dor&3"

# typed: the lines typed, each after a prompt; prompts: the prompts seen, in order.
Case = namedtuple("Case", "name typed prompts status message")

CASES = [
    Case("same password twice", [PASSWORD, PASSWORD],
         ["The password of mailbox ann: ", "Once more: "], 0, "added mailbox ann"),
    Case("two that differ", [PASSWORD, PASSWORD + "x"],
         ["The password of mailbox ann: ", "Once more: "], 1, "the two entries of the password of mailbox ann differ"),
    Case("empty", [""], ["The password of mailbox ann: "], 1, "the password of mailbox ann is empty"),
    Case("blanks only", ["   "], ["The password of mailbox ann: "], 1, "the password of mailbox ann is empty"),
]


class Terminal:
    """A program on a pseudo-terminal; everything it shows is kept in `shown`."""

    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(argv[0], argv)
        self.shown = b""

    def wait_for(self, text):
        deadline = time.monotonic() + ANSWER_TIMEOUT_S
        while text.encode() not in self.shown:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not self._read(remaining):
                raise AssertionError("never shown: %r; shown: %r" % (text, self.shown))

    def type_line(self, line):
        os.write(self.fd, line.encode() + b"\r")

    def finish(self):
        """Reads until the program ends; returns its exit status."""
        while self._read(ANSWER_TIMEOUT_S):
            pass
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)

    def _read(self, timeout_s):
        ready, _, _ = select.select([self.fd], [], [], timeout_s)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # the program ended and closed the terminal
            return False
        self.shown += chunk
        return bool(chunk)


class UsersAddAtATerminal(unittest.TestCase):

    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name), fx.Postwick(POSTWICK) as proxy:
                term = Terminal([POSTWICK, "--data-dir", proxy.data_dir, "users", "add", "ann"])
                for prompt, line in zip(case.prompts, case.typed):
                    term.wait_for(prompt)
                    # Echo is off once the prompt shows; a typed line ends in one line break.
                    term.type_line(line)
                status = term.finish()
                shown = term.shown.decode("utf-8", "replace")
                self.assertEqual(status, case.status, shown)
                self.assertIn(case.message, shown)
                if case.typed[0].strip():
                    self.assertNotIn(case.typed[0], shown)
                listed = proxy.run("users", "list").stdout
                self.assertEqual(listed.startswith("ann\t"), case.status == 0, listed)
                self.assertEqual(os.path.isdir(proxy.mail_folder("ann")), case.status == 0)
                if case.status == 0:
                    proxy.start()
                    self.assertTrue(fx.login_works(proxy.port, "ann", PASSWORD))

    def test_remote_password_is_asked_for_the_same_way(self):
        with fx.Postwick(POSTWICK) as proxy:
            proxy.add_user("ann", PASSWORD)
            term = Terminal([POSTWICK, "--data-dir", proxy.data_dir, "entries", "add", "ann",
                             "--server", "pop.example.org", "--login", "ann.lee"])
            term.wait_for("The password of ann.lee at pop.example.org: ")
            term.type_line("remote-secret")
            term.wait_for("Once more: ")
            term.type_line("remote-secret")
            status = term.finish()
            shown = term.shown.decode("utf-8", "replace")
            self.assertEqual(status, 0, shown)
            self.assertNotIn("remote-secret", shown)
            self.assertIn("pop.example.org\t110\tann.lee\t", proxy.run("entries", "list", "ann").stdout)


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    unittest.main()
