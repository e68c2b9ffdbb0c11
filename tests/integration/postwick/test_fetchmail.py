"""fetchmail, a real mail client, fetches a postwick mailbox into files through an MDA."""

import os
import shutil
import subprocess
import tempfile
import unittest
from collections import namedtuple

import postwick_fixture as fx

POSTWICK = None

PASSWORD = "Secret-9"
FETCHMAIL_TIMEOUT_S = 60
# Body lines of the seeded messages: a short one, ordinary ones and one of about 400 KB.
BODY_LINES = [8, 25, 60, 300, 12000]
# fetchmail's exit status when it delivered mail.
RETRIEVED_MAIL = 0

# options: of fetchmail's poll line; runs: fetchmail runs one after another; left: message
# files left in the mailbox after each run.
Case = namedtuple("Case", "name options runs left")

CASES = [
    # All sizes with one LIST up front, then RETR and DELE for each message.
    Case("no keep empties the mailbox", "no keep fetchsizelimit 0", 1, 0),
    Case("keep deletes nothing", "keep fetchsizelimit 0", 2, len(BODY_LINES)),
    Case("keep with a LIST n before each RETR deletes nothing", "keep", 2, len(BODY_LINES)),
    # fetchmail's default asks "LIST n" before each RETR; the server re-reads the folder for
    # every LIST and keeps the deletion marks set before it.
    Case("no keep with a LIST n before each RETR empties the mailbox", "no keep", 1, 0),
]


def delivered_form(lines):
    """A message as fetchmail hands it to the MDA: unstuffed, LF line ends."""
    return b"".join(line + b"\n" for line in lines)


class FetchmailTest(unittest.TestCase):

    def setUp(self):
        self.fetchmail = shutil.which("fetchmail")
        if self.fetchmail is None:
            self.fail("fetchmail is not installed; install the packages of scripts/packages.txt")
        self.proxy = fx.Postwick(POSTWICK)
        self.addCleanup(self.proxy.close)
        self.home = tempfile.mkdtemp(prefix="postwick-fetchmail-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.out = os.path.join(self.home, "delivered")
        os.mkdir(self.out)
        self.proxy.add_user("ann", PASSWORD)
        self.proxy.start()

    def seed(self):
        folder = self.proxy.mail_folder("ann")
        for name in fx.message_files(folder):
            os.remove(os.path.join(folder, name))
        self.expected = []
        for serial, body_lines in enumerate(BODY_LINES, start=1):
            lines = fx.sample_message(serial, body_lines)
            fx.seed_message(folder, 2000 + serial, lines)
            self.expected.append(delivered_form(lines))

    def run_fetchmail(self, options):
        rcfile = os.path.join(self.home, "fetchmailrc")
        with open(rcfile, "w") as rc:
            rc.write("set no syslog\nset no bouncemail\nset invisible\n")
            rc.write('poll %s service %d protocol pop3 auth password timeout 30\n' % (fx.LOOPBACK, self.proxy.port))
            rc.write('  user "ann" password "%s" sslproto "" fetchall no rewrite %s\n' % (PASSWORD, options))
            rc.write("""  mda "/bin/sh -c 'cat > %s/message.$$'"\n""" % self.out)
        os.chmod(rcfile, 0o600)
        environment = dict(os.environ, HOME=self.home, FETCHMAILHOME=self.home)
        # Run as root, fetchmail's lock file would be /var/run/fetchmail.pid for every run at once.
        pidfile = os.path.join(self.home, "fetchmail.pid")
        result = subprocess.run([self.fetchmail, "-f", rcfile, "--nosyslog", "--pidfile", pidfile], env=environment,
                                capture_output=True, text=True, timeout=FETCHMAIL_TIMEOUT_S)
        self.assertEqual(result.returncode, RETRIEVED_MAIL, result.stdout + result.stderr)
        return result.stdout + result.stderr

    def delivered(self):
        messages = [fx.read_bytes(os.path.join(self.out, name)) for name in os.listdir(self.out)]
        for name in os.listdir(self.out):
            os.remove(os.path.join(self.out, name))
        return sorted(messages)

    def test_fetch(self):
        for case in CASES:
            with self.subTest(case.name):
                self.seed()
                for run in range(1, case.runs + 1):
                    transcript = self.run_fetchmail(case.options)
                    self.assertEqual(self.delivered(), sorted(self.expected), "run %d\n%s" % (run, transcript))
                    left = len(fx.message_files(self.proxy.mail_folder("ann")))
                    self.assertEqual(left, case.left, "run %d\n%s" % (run, transcript))


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
