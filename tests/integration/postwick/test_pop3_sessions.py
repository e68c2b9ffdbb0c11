"""POP3 sessions against a running `postwick --headless`: the reply to every command line,
what stays on disk afterwards, and whether the mailbox is free again."""

import os
import poplib
import re
import shutil
import socket
import subprocess
import time
import unittest
from collections import namedtuple

import postwick_fixture as fx

POSTWICK = None

PASSWORD = "Secret-9"
ERR_UNKNOWN = "-ERR Unknown command"
ERR_BOUNDS = "-ERR Index out of bounds"
ERR_AUTH = "-ERR [AUTH] Incorrect password."
SIGN_OFF = "+OK Dozi Vuvizo signed off"
BASE_MTIME = 1717400000
# Ann's messages: serial number and body lines.
ANN_MESSAGES = {1: 12, 2: 40, 3: 8}

# A step sends `command` (None: sends nothing) and reads the reply: a line, a list of lines
# up to ".", or a function of the mailbox giving either. SIGNED_OFF: the sign-off line,
# then the server closes. CLOSE as command: the client drops the connection.
Step = namedtuple("Step", "command expected")
SIGNED_OFF = object()
CLOSE = object()
Case = namedtuple("Case", "name user steps deleted")


def login(user="ann", password=PASSWORD, greeting="+OK ann has 3 messages ({total}b)"):
    return [Step("USER " + user, "+OK Please enter password"), Step("PASS " + password, greeting)]


def deletes_nothing(name, user, steps):
    return Case(name, user, steps, set())


CASES = [
    # Lines that are no command.
    deletes_nothing("empty line", "ann", [
        Step("", ERR_UNKNOWN), Step("NOOP", "+OK"), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("leading blank before login", "ann", [
        Step(" USER ann", ERR_UNKNOWN), *login(), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("leading blank in transaction", "ann", [
        *login(), Step(" STAT", ERR_UNKNOWN), Step("STAT", "+OK 3 {total}"), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("words not in the table", "ann", [
        Step("APOP ann 0123456789abcdef", ERR_UNKNOWN), Step("STLS", ERR_UNKNOWN),
        Step("USERX ann", ERR_UNKNOWN), Step("PASS " + PASSWORD, ERR_UNKNOWN), *login(), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("lower-case command words", "ann", [
        Step("user ann", "+OK Please enter password"), Step("pass " + PASSWORD, "+OK ann has 3 messages ({total}b)"),
        Step("stat", "+OK 3 {total}"), Step("list 1", "+OK 1 {size1}"), Step("quit", SIGNED_OFF)]),
    deletes_nothing("mixed-case words and padded user name", "ann", [
        Step("uSeR   ANN  ", "+OK Please enter password"), Step("Pass " + PASSWORD, "+OK ann has 3 messages ({total}b)"),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("transaction commands before login", "ann", [
        Step("STAT", ERR_UNKNOWN), Step("LIST", ERR_UNKNOWN), Step("UIDL", ERR_UNKNOWN), Step("RETR 1", ERR_UNKNOWN),
        Step("TOP 1 0", ERR_UNKNOWN), Step("DELE 1", ERR_UNKNOWN), Step("RSET", ERR_UNKNOWN), Step("NOOP", "+OK"),
        Step("QUIT", SIGNED_OFF)]),

    # Logging in.
    deletes_nothing("USER twice", "ann", [
        Step("USER ann", "+OK Please enter password"), Step("USER ann", ERR_UNKNOWN), Step("NOOP", "+OK"),
        Step("PASS " + PASSWORD, "+OK ann has 3 messages ({total}b)"), Step("USER ann", ERR_UNKNOWN),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("PASS without password logs into an empty password", "nopass", [
        Step("USER nopass", "+OK Please enter password"), Step("PASS", "+OK nopass has 0 messages (0b)"),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("PASS with only blanks logs into an empty password", "nopass", [
        Step("USER nopass", "+OK Please enter password"), Step("PASS   ", "+OK nopass has 0 messages (0b)"),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("password with an inner blank", "spaced", [
        Step("USER spaced", "+OK Please enter password"), Step("PASS my secret", "+OK spaced has 0 messages (0b)"),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("unknown user stays waiting for PASS", "ann", [
        Step("USER nobody", "+OK Please enter password"), Step("PASS whatever", ERR_AUTH), Step("NOOP", "+OK"),
        Step("PASS " + PASSWORD, ERR_AUTH), Step("USER ann", ERR_UNKNOWN), Step("STAT", ERR_UNKNOWN),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("wrong password signs off", "ann", [
        Step("USER ann", "+OK Please enter password"), Step("PASS wrong", ERR_AUTH), Step(None, SIGNED_OFF)]),
    deletes_nothing("password differing in letter case signs off", "ann", [
        Step("USER ann", "+OK Please enter password"), Step("PASS " + PASSWORD.upper(), ERR_AUTH),
        Step(None, SIGNED_OFF)]),
    deletes_nothing("empty password for a user that has one signs off", "ann", [
        Step("USER ann", "+OK Please enter password"), Step("PASS", ERR_AUTH), Step(None, SIGNED_OFF)]),
    deletes_nothing("QUIT before login", "ann", [Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("QUIT waiting for PASS", "ann", [
        Step("USER ann", "+OK Please enter password"), Step("QUIT", SIGNED_OFF)]),

    # Listings.
    deletes_nothing("LIST and UIDL on an empty mailbox", "empty", [
        *login("empty", "e", "+OK empty has 0 messages (0b)"), Step("LIST", ["+OK 0 0", "."]),
        Step("UIDL", ["+OK 0 0", "."]), Step("STAT", "+OK 0 0"), Step("LIST 1", ERR_BOUNDS), Step("RETR 1", ERR_BOUNDS),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("LIST with and without a number", "ann", [
        *login(), Step("LIST", lambda box: box.listing()), Step("LIST 0", lambda box: box.listing()),
        Step("LIST abc", lambda box: box.listing()), Step("LIST 2", "+OK 2 {size2}"),
        Step("LIST 2abc", "+OK 2 {size2}"), Step("LIST +3", "+OK 3 {size3}"), Step("LIST 4", ERR_BOUNDS),
        Step("LIST -1", ERR_BOUNDS), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("UIDL with and without a number", "ann", [
        *login(), Step("UIDL", lambda box: box.uid_listing()), Step("UIDL 0", lambda box: box.uid_listing()),
        Step("UIDL 3", "+OK 3 {uid3}"), Step("UIDL 1", "+OK 1 {uid1}"), Step("UIDL 4", ERR_BOUNDS),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("message numbers out of bounds", "ann", [
        *login(), Step("RETR 0", ERR_BOUNDS), Step("DELE 0", ERR_BOUNDS), Step("TOP 0 1", ERR_BOUNDS),
        Step("RETR", ERR_BOUNDS), Step("DELE x", ERR_BOUNDS), Step("RETR 4", ERR_BOUNDS), Step("DELE 4", ERR_BOUNDS),
        Step("TOP 4 0", ERR_BOUNDS), Step("RETR -2", ERR_BOUNDS), Step("NOOP", "+OK"), Step("QUIT", SIGNED_OFF)]),

    # Reading.
    deletes_nothing("RETR sends the file and a dot line", "ann", [
        *login(), Step("RETR 2", lambda box: ["+OK %d octets" % box.size(2), *box.file_lines(2), "."]),
        Step("RETR 1", lambda box: ["+OK %d octets" % box.size(1), *box.file_lines(1), "."]),
        Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("TOP 1 0 sends the header and the empty line", "ann", [
        *login(), Step("TOP 1 0", lambda box: ["+OK sending TOP", *box.top(1, 0), "."]),
        Step("TOP 1", lambda box: ["+OK sending TOP", *box.top(1, 0), "."]),
        Step("TOP 1 -5", lambda box: ["+OK sending TOP", *box.top(1, 0), "."]), Step("QUIT", SIGNED_OFF)]),
    deletes_nothing("TOP with body lines keeps the dot-stuffing", "ann", [
        *login(), Step("TOP 2 6", lambda box: ["+OK sending TOP", *box.top(2, 6), "."]),
        Step("TOP 3 100000", lambda box: ["+OK sending TOP", *box.file_lines(3), "."]), Step("QUIT", SIGNED_OFF)]),

    # Deleting.
    Case("DELE 2 then QUIT removes message 2", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("QUIT", SIGNED_OFF)], {2}),
    Case("DELE twice and a marked message stays readable", "ann", [
        *login(), Step("DELE 1", "+OK Message 1 has been deleted"), Step("DELE 3", "+OK Message 3 has been deleted"),
        Step("DELE 1", "+OK Message 1 has been deleted"),
        Step("RETR 1", lambda box: ["+OK %d octets" % box.size(1), *box.file_lines(1), "."]),
        Step("TOP 3 0", lambda box: ["+OK sending TOP", *box.top(3, 0), "."]), Step("QUIT", SIGNED_OFF)], {1, 3}),
    # A re-read of the folder keeps the deletion marks (fetchmail sends LIST n before RETR).
    Case("DELE 2, STAT, QUIT still removes message 2", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("STAT", "+OK 3 {total}"),
        Step("QUIT", SIGNED_OFF)], {2}),
    Case("DELE 2, LIST, QUIT still removes message 2", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("LIST", lambda box: box.listing()),
        Step("QUIT", SIGNED_OFF)], {2}),
    Case("DELE 2, UIDL 1, QUIT still removes message 2", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("UIDL 1", "+OK 1 {uid1}"),
        Step("QUIT", SIGNED_OFF)], {2}),
    deletes_nothing("DELE, RSET, QUIT keeps every message", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("DELE 3", "+OK Message 3 has been deleted"),
        Step("RSET", "+OK RSET"), Step("QUIT", SIGNED_OFF)]),
    Case("DELE after RSET counts", "ann", [
        *login(), Step("DELE 2", "+OK Message 2 has been deleted"), Step("RSET", "+OK RSET"),
        Step("DELE 3", "+OK Message 3 has been deleted"), Step("QUIT", SIGNED_OFF)], {3}),
    deletes_nothing("client closing in transaction commits nothing", "ann", [
        *login(), Step("DELE 1", "+OK Message 1 has been deleted"), Step("DELE 2", "+OK Message 2 has been deleted"),
        Step(CLOSE, None)]),
]


class Mailbox:
    """Ann's three messages as seeded on disk, numbered as the server lists them."""

    def __init__(self, folder, port):
        self.folder = folder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for serial, body_lines in ANN_MESSAGES.items():
            fx.seed_message(folder, 4711230 + serial, fx.sample_message(serial, body_lines),
                            mtime=BASE_MTIME + serial * 3600)
        self.names = self._listed_names(port)

    @staticmethod
    def _listed_names(port):
        with fx.RawPop3(port) as client:
            client.login("ann", PASSWORD)
            client.send("UIDL")
            lines = client.lines_to_dot()[1:-1]
            client.send("QUIT")
        return [line.split(" ", 1)[1].rsplit(":", 2)[0].replace(":", ".") for line in lines]

    def path(self, n):
        return os.path.join(self.folder, self.names[n - 1])

    def size(self, n):
        return fx.message_size(self.file_bytes(n))

    def uid(self, n):
        stat = os.stat(self.path(n))
        return "%s:%d:%d" % (self.names[n - 1].replace(".", ":"), stat.st_size, int(stat.st_mtime))

    def file_bytes(self, n):
        with open(self.path(n), "rb") as message:
            return message.read()

    def file_lines(self, n):
        return self.file_bytes(n).decode().split("\r\n")[:-1]

    def top(self, n, body_lines):
        lines = self.file_lines(n)
        end = lines.index("")
        return lines[:end + 1 + body_lines]

    def total(self):
        return sum(self.size(n) for n in range(1, len(self.names) + 1))

    def listing(self):
        count = len(self.names)
        return ["+OK %d %d" % (count, self.total())] + ["%d %d" % (n, self.size(n)) for n in range(1, count + 1)] + ["."]

    def uid_listing(self):
        count = len(self.names)
        return ["+OK %d %d" % (count, self.total())] + ["%d %s" % (n, self.uid(n)) for n in range(1, count + 1)] + ["."]

    def fields(self):
        values = {"total": self.total()}
        for n in range(1, len(self.names) + 1):
            values.update({"size%d" % n: self.size(n), "uid%d" % n: self.uid(n)})
        return values


class ProxyTestCase(unittest.TestCase):
    """One running proxy for the class; ann's mailbox is seeded anew before every test."""

    @classmethod
    def setUpClass(cls):
        cls.proxy = fx.Postwick(POSTWICK)
        try:
            cls.proxy.add_user("ann", PASSWORD)
            cls.proxy.add_user("empty", "e")
            cls.proxy.add_user("nopass", "")
            cls.proxy.add_user("spaced", "my secret")
            cls.proxy.start()
        except Exception:
            cls.proxy.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.proxy.close()

    def setUp(self):
        self.box = Mailbox(self.proxy.mail_folder("ann"), self.proxy.port)


class SessionRulesTest(ProxyTestCase):

    def run_steps(self, client, box, steps):
        fields = box.fields()
        for index, step in enumerate(steps):
            where = "step %d (%r)" % (index + 1, step.command)
            if step.command is CLOSE:
                client.close()
                return
            if step.command is not None:
                client.send(step.command)
            expected = step.expected(box) if callable(step.expected) else step.expected
            if expected is SIGNED_OFF:
                self.assertEqual(client.line(), SIGN_OFF, where)
                self.assertTrue(client.is_closed(), "%s: the connection stays open after the sign-off" % where)
            elif isinstance(expected, list):
                self.assertEqual(client.lines_to_dot(), expected, where)
            else:
                self.assertEqual(client.line(), expected.format(**fields), where)

    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                box = Mailbox(self.proxy.mail_folder("ann"), self.proxy.port)
                before = {n: box.path(n) for n in range(1, 4)}
                with fx.RawPop3(self.proxy.port) as client:
                    self.assertEqual(client.greeting, "+OK Postwick v1.0 Ready")
                    self.run_steps(client, box, case.steps)
                password = {"ann": PASSWORD, "empty": "e", "nopass": "", "spaced": "my secret"}[case.user]
                self.assertTrue(fx.login_works(self.proxy.port, case.user, password),
                                "the mailbox of %s is not free after the session" % case.user)
                for n, path in before.items():
                    self.assertEqual(os.path.exists(path), n not in case.deleted, "message %d" % n)


class MessageTransferTest(ProxyTestCase):

    def test_retr_sends_each_file_byte_for_byte_then_a_dot_line(self):
        with fx.RawPop3(self.proxy.port) as client:
            client.login("ann", PASSWORD)
            for n in range(1, 4):
                client.send("RETR %d" % n)
                self.assertEqual(client.line(), "+OK %d octets" % self.box.size(n))
                self.assertEqual(client.bytes_to_dot(), self.box.file_bytes(n) + b".\r\n")
            client.send("QUIT")

    def test_poplib_reads_the_original_messages(self):
        pop = poplib.POP3(fx.LOOPBACK, self.proxy.port, timeout=10)
        try:
            pop.user("ann")
            pop.pass_(PASSWORD)
            count, total = pop.stat()
            self.assertEqual((count, total), (3, self.box.total()))
            received = {}
            for n in range(1, count + 1):
                status, lines, octets = pop.retr(n)
                self.assertEqual(status, b"+OK %d octets" % self.box.size(n))
                # what poplib received, the stuffed dots taken off: the size LIST and STAT report
                self.assertEqual(octets, self.box.size(n))
                serial = int(re.search(rb"Report number (\d+)", b"\n".join(lines)).group(1))
                received[serial] = lines
            pop.dele(1)
        finally:
            pop.quit()
        self.assertEqual(sorted(received), sorted(ANN_MESSAGES))
        for serial, lines in received.items():
            self.assertEqual(lines, fx.sample_message(serial, ANN_MESSAGES[serial]), "message %d" % serial)
        self.assertFalse(os.path.exists(self.box.path(1)))
        self.assertEqual(len(fx.message_files(self.box.folder)), 2)

    def test_poplib_never_sees_the_end_inside_a_message(self):
        # A stored "." after a lone LF ends the message for a client that splits lines at LF,
        # and what follows would be its next command's answer.
        path = os.path.join(self.box.folder, "mf%010d.msg" % 4711299)
        with open(path, "wb") as out:
            out.write(b"a\n.\r\n+OK injected\r\n")
        os.utime(path, (BASE_MTIME + 10 * 3600,) * 2)
        pop = poplib.POP3(fx.LOOPBACK, self.proxy.port, timeout=10)
        try:
            pop.user("ann")
            pop.pass_(PASSWORD)
            self.assertEqual(pop.list(4), b"+OK 4 19")
            for fetch in (lambda: pop.retr(4), lambda: pop.top(4, 0)):
                _, lines, _ = fetch()
                self.assertEqual(lines, [b"a", b".", b"+OK injected"])
                self.assertEqual(pop.stat(), (4, self.box.total() + 19))
        finally:
            pop.quit()

    def test_poplib_top_and_uidl(self):
        pop = poplib.POP3(fx.LOOPBACK, self.proxy.port, timeout=10)
        try:
            # what a client asks first: no pipelining and no STLS are promised
            self.assertEqual(pop.capa(), {"USER": [], "TOP": [], "UIDL": [], "PIPELINING": []})
            pop.user("ann")
            pop.pass_(PASSWORD)
            status, lines, _ = pop.top(2, 0)
            self.assertEqual(status, b"+OK sending TOP")
            self.assertEqual([line.decode() for line in lines], self.box.top(2, 0))
            status, uids, _ = pop.uidl()
            self.assertEqual([uid.decode() for uid in uids], ["%d %s" % (n, self.box.uid(n)) for n in (1, 2, 3)])
        finally:
            pop.quit()

    def test_uidl_names_file_size_and_modification_time(self):
        with fx.RawPop3(self.proxy.port) as client:
            client.login("ann", PASSWORD)
            client.send("UIDL")
            lines = client.lines_to_dot()[1:-1]
            client.send("QUIT")
        expected = set()
        for name in fx.message_files(self.box.folder):
            stat = os.stat(os.path.join(self.box.folder, name))
            expected.add("%s:%d:%d" % (name.replace(".", ":"), stat.st_size, int(stat.st_mtime)))
        uids = {line.split(" ", 1)[1] for line in lines}
        self.assertEqual(uids, expected)
        for uid in uids:
            self.assertRegex(uid, r"^mf\d{10}:msg:\d+:\d+$")

    def test_files_that_are_no_messages_are_not_listed(self):
        for name in ("notes.txt", "mf0000000009.tmp", "mf0000000010.msg.part"):
            with open(os.path.join(self.box.folder, name), "wb") as other:
                other.write(b"not a message\r\n")
        with fx.RawPop3(self.proxy.port) as client:
            self.assertEqual(client.login("ann", PASSWORD), "+OK ann has 3 messages (%db)" % self.box.total())
            client.send("QUIT")

    def test_message_stored_while_logged_out_shows_at_next_login(self):
        fx.seed_message(self.box.folder, 99, fx.sample_message(99))
        with fx.RawPop3(self.proxy.port) as client:
            self.assertRegex(client.login("ann", PASSWORD), r"^\+OK ann has 4 messages \(\d+b\)$")
            client.send("QUIT")


class LogTest(ProxyTestCase):

    def test_password_never_reaches_the_log(self):
        secret = "Zq7-never-logged"
        with fx.RawPop3(self.proxy.port) as client:
            client.login("nobody", secret)
            client.send("PASS " + secret + "-again")
            client.line()
            client.send("QUIT")
            client.line()
        with fx.RawPop3(self.proxy.port) as client:
            self.assertTrue(client.login("ann", PASSWORD).startswith("+OK"))
            client.send("QUIT")
            client.line()
        self.proxy.wait_for_log("Disconnected", timeout_s=5)
        log = self.proxy.log_text()
        self.assertIn("RECV:PASS", log)
        self.assertIn("RECV:USER nobody", log)
        for text in (log, self.proxy.stderr_text()):
            self.assertNotIn(secret, text)
            self.assertNotIn(PASSWORD, text)

    def test_session_is_logged_with_peer_and_lines(self):
        with fx.RawPop3(self.proxy.port) as client:
            local_port = client.sock.getsockname()[1]
            client.send("NOOP")
            client.line()
            client.send("QUIT")
            client.line()
        peer = "127.0.0.1:%d" % local_port
        self.proxy.wait_for_log("Disconnected " + peer, timeout_s=5)
        records = [line for line in self.proxy.log_text().split("\r\n") if "[POP3]" in line]
        accepted = next(i for i, line in enumerate(records) if line.endswith("Accepted connection from " + peer))
        # Other sessions may still be logging: keep the records of this session's thread.
        thread = records[accepted].split("[POP3]")[0].rsplit("[", 1)[1]
        session = [line.split("[POP3]   ", 1)[1] for line in records[accepted:]
                   if line.split("[POP3]")[0].rsplit("[", 1)[1] == thread]
        self.assertEqual(session[:6], ["Accepted connection from " + peer, "XMIT:+OK Postwick v1.0 Ready",
                                       "RECV:NOOP", "XMIT:+OK", "RECV:QUIT", "XMIT:" + SIGN_OFF])
        self.assertIn("Disconnected " + peer, session)


class ProgramTest(unittest.TestCase):

    def test_sigterm_ends_with_status_0(self):
        with fx.Postwick(POSTWICK) as proxy:
            proxy.add_user("ann", PASSWORD)
            proxy.start()
            with fx.RawPop3(proxy.port) as client:
                client.login("ann", PASSWORD)
                self.assertEqual(proxy.stop(), 0)
                self.assertTrue(client.is_closed(), "the session outlives the server")

    def test_port_in_use_names_address_and_port_and_exits_1(self):
        with socket.socket() as taken, fx.Postwick(POSTWICK) as proxy:
            taken.bind((fx.LOOPBACK, 0))
            taken.listen()
            port = taken.getsockname()[1]
            proxy.settings["POP3"].update({"Interface": fx.LOOPBACK, "Port": str(port)})
            proxy.write_settings()
            result = subprocess.run([POSTWICK, "--headless", "--data-dir", proxy.data_dir],
                                       capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 1)
            # The log echo shares stderr; the program's own line is the one without a log stamp.
            own = [line for line in result.stderr.splitlines() if not line.startswith("[")]
            self.assertEqual(len(own), 1, result.stderr)
            self.assertIn("127.0.0.1", own[0])
            self.assertIn(str(port), own[0])

    def test_user_added_while_running_can_log_in(self):
        with fx.Postwick(POSTWICK) as proxy:
            proxy.add_user("ann", PASSWORD)
            proxy.start()
            proxy.add_user("bob", "b-pass")
            deadline = time.monotonic() + 10
            while not fx.login_works(proxy.port, "bob", "b-pass") and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertTrue(fx.login_works(proxy.port, "bob", "b-pass"))
            self.assertEqual(proxy.run("users", "remove", "bob").returncode, 0)
            deadline = time.monotonic() + 10
            while fx.login_works(proxy.port, "bob", "b-pass") and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertFalse(fx.login_works(proxy.port, "bob", "b-pass"))


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
