"""One collector per data folder: a second postwick on the same folder serves POP3 on a port
of its own but collects no mail, and says so, while the first one's collector runs on. Once
the first has ended, even killed, the next one on the folder collects again."""

import unittest

import postwick_fixture as fx

POSTWICK = None

STARTED = "Started and ready to serve"
REFUSED = "Another postwick collects the mail of the data folder"


class OneCollectorTest(unittest.TestCase):

    def proxy_on(self, data_dir=None):
        proxy = fx.Postwick(POSTWICK, data_dir=data_dir)
        self.addCleanup(proxy.close)
        return proxy.start()

    def test_second_postwick_collects_nothing_until_the_first_has_ended(self):
        first = self.proxy_on()
        self.assertTrue(first.wait_for_log(STARTED))

        second = self.proxy_on(first.data_dir)
        self.assertTrue(second.wait_for_log(REFUSED), second.stderr_text())
        self.assertIn(REFUSED, second.stderr_text())
        self.assertEqual(first.log_text().count(STARTED), 1)
        self.assertIsNone(first.process.poll(), "the first postwick runs on")

        first.kill()
        second.stop()
        third = self.proxy_on(first.data_dir)
        self.assertTrue(third.wait_for_log(STARTED, count=2), third.stderr_text())
        self.assertEqual(third.log_text().count(REFUSED), 1)


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
