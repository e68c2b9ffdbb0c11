"""A session that ends without QUIT, however it ends, deletes nothing: every message file
stays as it was and is served again, and the mailbox is free for the next login."""

import os
import unittest
from collections import namedtuple

import postwick_fixture as fx

POSTWICK = None

PASSWORD = "Secret-9"
MESSAGES = 4
DELETED_BEFORE_THE_END = (1, 2, 4)

# end: how the session ends, given the test; proxy_survives: whether the same proxy
# serves the next login (otherwise it is started again on the same data folder).
Ending = namedtuple("Ending", "name end proxy_survives")

ENDINGS = [
    Ending("mail client killed", lambda test: test.client.kill(), True),
    Ending("mail client closes without QUIT", lambda test: test.client.close_connection(), True),
    Ending("proxy stopped by SIGTERM", lambda test: test.assertEqual(test.proxy.stop(), 0), False),
    Ending("proxy killed", lambda test: test.proxy.kill(), False),
]


class SessionEndTest(unittest.TestCase):

    def seed(self):
        folder = self.proxy.add_user("ann", PASSWORD)
        for serial in range(1, MESSAGES + 1):
            fx.seed_message(folder, 1000 + serial, fx.sample_message(serial, 10 + 20 * serial))
        return {name: fx.read_bytes(os.path.join(folder, name)) for name in fx.message_files(folder)}

    def served_messages(self):
        """Every message file's bytes as a fresh session reads them, checked to be the whole file."""
        served = {}
        with fx.RawPop3(self.proxy.port) as client:
            self.assertTrue(client.login("ann", PASSWORD).startswith("+OK ann has %d messages" % MESSAGES))
            client.send("UIDL")
            uids = client.lines_to_dot()[1:-1]
            for line in uids:
                number, uid = line.split(" ", 1)
                client.send("RETR " + number)
                client.line()
                served[uid.rsplit(":", 2)[0].replace(":", ".")] = client.bytes_to_dot()[:-3]
            client.send("QUIT")
        return served

    def test_session_end_without_quit(self):
        for ending in ENDINGS:
            with self.subTest(ending.name):
                self.proxy = fx.Postwick(POSTWICK)
                self.client = None
                try:
                    files = self.seed()
                    self.proxy.start()
                    self.client = fx.HoldingClient(self.proxy.port, "ann", PASSWORD, DELETED_BEFORE_THE_END)
                    ending.end(self)
                    if not ending.proxy_survives:
                        self.proxy.start()
                    self.assertTrue(fx.login_works(self.proxy.port, "ann", PASSWORD),
                                    "the mailbox is still locked after the session ended")
                    folder = self.proxy.mail_folder("ann")
                    self.assertEqual(fx.message_files(folder), sorted(files))
                    self.assertEqual(self.served_messages(), files)
                finally:
                    if self.client is not None:
                        self.client.close()
                    self.proxy.close()


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
