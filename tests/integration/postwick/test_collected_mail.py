"""Mail that `postwick --headless` collected from a real Dovecot, read with poplib: the
proxy reports the sizes Dovecot reports for the same messages (their own, not those of the
dot-stuffed files it keeps) and serves the messages in the order they arrived, a second
collection after the first."""

import poplib
import time
import unittest

import postwick_fixture as fx

POSTWICK = None

REMOTE = "remote"   # collected by the proxy
MIRROR = "mirror"   # the same messages, left in Dovecot to compare with
REMOTE_PASSWORD = "remote-pass"
LOCAL_PASSWORD = "local-pass"
BATCH = 6
COLLECTION_TIMEOUT_S = 60.0


def delivered(serial):
    """A message with dot-started lines, as a mail server's maildir holds it (LF line ends)."""
    return b"\n".join(fx.sample_message(serial, body_lines=10 + serial)) + b"\n"


def answers(port, user, password):
    """STAT, the LIST sizes and every message (poplib's lines and octets) of a mailbox."""
    pop = poplib.POP3(fx.LOOPBACK, port, timeout=10)
    try:
        pop.user(user)
        pop.pass_(password)
        stat = pop.stat()
        sizes = [int(line.split()[1]) for line in pop.list()[1]]
        messages = [pop.retr(n)[1:] for n in range(1, stat[0] + 1)]
    finally:
        pop.quit()
    return stat, sizes, messages


def count(port, user, password):
    pop = poplib.POP3(fx.LOOPBACK, port, timeout=10)
    try:
        pop.user(user)
        pop.pass_(password)
        return pop.stat()[0]
    finally:
        pop.quit()


class CollectedMailTest(unittest.TestCase):

    def setUp(self):
        self.dovecot = fx.Dovecot({REMOTE: REMOTE_PASSWORD, MIRROR: REMOTE_PASSWORD})
        self.addCleanup(self.dovecot.close)
        self.proxy = fx.Postwick(POSTWICK, settings={"MultiPOP": {"Interval": "0"}})
        self.addCleanup(self.proxy.close)
        self.proxy.add_user("ann", LOCAL_PASSWORD)
        self.proxy.add_entry("ann", fx.LOOPBACK, self.dovecot.port, REMOTE, REMOTE_PASSWORD)

    def deliver(self, serials):
        for serial in serials:
            for user in (REMOTE, MIRROR):
                self.dovecot.add_message(user, delivered(serial))

    def wait_until_collected(self):
        deadline = time.monotonic() + COLLECTION_TIMEOUT_S
        while count(self.dovecot.port, REMOTE, REMOTE_PASSWORD) > 0:
            if time.monotonic() >= deadline:
                self.fail("the proxy collected nothing within %d s:\n%s" % (COLLECTION_TIMEOUT_S, self.proxy.log_text()))
            time.sleep(0.1)

    def test_sizes_messages_and_order_are_dovecots(self):
        self.deliver(range(1, BATCH + 1))
        self.proxy.start()
        self.wait_until_collected()
        self.deliver(range(BATCH + 1, 2 * BATCH + 1))
        self.wait_until_collected()

        proxy_stat, proxy_sizes, proxy_messages = answers(self.proxy.port, "ann", LOCAL_PASSWORD)
        dovecot_stat, dovecot_sizes, dovecot_messages = answers(self.dovecot.port, MIRROR, REMOTE_PASSWORD)

        self.assertEqual(dovecot_stat[0], 2 * BATCH)
        self.assertEqual(proxy_stat, dovecot_stat)
        self.assertEqual(proxy_sizes, dovecot_sizes)
        subjects = [next(line for line in lines if line.startswith(b"Subject: ")) for lines, _ in proxy_messages]
        self.assertEqual(subjects, [b"Subject: Report number %d" % serial for serial in range(1, 2 * BATCH + 1)])
        self.assertEqual(proxy_messages, dovecot_messages)
        # what poplib received, the stuffed dots taken off, is the size the listing gave
        self.assertEqual([octets for _, octets in proxy_messages], proxy_sizes)


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
