"""STLS with a certificate the test makes (poplib, fetchmail) and pipelined commands over a raw socket."""

import contextlib
import os
import poplib
import shutil
import socket
import ssl
import subprocess
import tempfile
import unittest

import postwick_fixture as fx

POSTWICK = None

PASSWORD = "Tls-Secret-7"
BODY_LINES = [10, 40, 3000]
FETCHMAIL_TIMEOUT_S = 60


def make_certificate(folder, name):
    """A self-signed certificate for 127.0.0.1 and its key (mode 0600), made by openssl. fetchmail checks the
    address it polls against the names (DNS) of the certificate, Python against its addresses (IP)."""
    certificate = os.path.join(folder, name + ".crt")
    key = os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=DNS:127.0.0.1,IP:127.0.0.1",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True, timeout=60)
    os.chmod(key, 0o600)
    return certificate, key


class TlsProxyTestCase(unittest.TestCase):
    """A proxy whose vazudid.ini names a certificate and key by paths relative to the data folder."""

    key_name = "server"

    def setUp(self):
        self.data_dir = tempfile.mkdtemp(prefix="postwick-tls-")
        self.addCleanup(shutil.rmtree, self.data_dir, True)
        tls = os.path.join(self.data_dir, "tls")
        os.mkdir(tls)
        self.certificate, _ = make_certificate(tls, "server")
        make_certificate(tls, "other")
        self.proxy = fx.Postwick(POSTWICK, data_dir=self.data_dir, settings={
            "POP3": {"CertificateFile": "tls/server.crt", "KeyFile": "tls/%s.key" % self.key_name}})
        self.addCleanup(self.proxy.close)
        folder = self.proxy.add_user("ann", PASSWORD)
        self.messages = []
        for serial, body_lines in enumerate(BODY_LINES, start=1):
            lines = fx.sample_message(serial, body_lines)
            fx.seed_message(folder, 3000 + serial, lines, mtime=1700000000 + serial * 60)
            self.messages.append(lines)
        self.proxy.start()

    def context(self):
        return ssl.create_default_context(cafile=self.certificate)


class StlsTest(TlsProxyTestCase):

    def test_poplib_logs_in_over_stls_and_retrieves_every_message(self):
        pop = poplib.POP3(fx.LOOPBACK, self.proxy.port, timeout=10)
        try:
            self.assertEqual(pop.capa(), {"USER": [], "TOP": [], "UIDL": [], "PIPELINING": [], "STLS": []})
            pop.stls(context=self.context())
            self.assertIsInstance(pop.sock, ssl.SSLSocket)
            self.assertNotIn("STLS", pop.capa())
            pop.user("ann")
            pop.pass_(PASSWORD)
            self.assertEqual(pop.stat()[0], len(BODY_LINES))
            self.assertEqual(sorted(pop.retr(n)[1] for n in range(1, len(BODY_LINES) + 1)),
                             sorted(self.messages))
            pop.quit()
        finally:
            pop.close()
        self.assertTrue(self.proxy.wait_for_log("TLS started: TLSv1."))
        self.assertNotIn(PASSWORD, self.proxy.log_text())

    def test_client_trusting_another_certificate_refuses_the_server(self):
        other = ssl.create_default_context(cafile=os.path.join(self.data_dir, "tls", "other.crt"))
        pop = poplib.POP3(fx.LOOPBACK, self.proxy.port, timeout=10)
        try:
            with self.assertRaises(ssl.SSLCertVerificationError):
                pop.stls(context=other)
        finally:
            # The failed wrap took the socket over and closed it.
            with contextlib.suppress(OSError):
                pop.close()
        self.assertTrue(self.proxy.wait_for_log(": TLS handshake failed: "))

    def test_fetchmail_fetches_over_stls_checking_the_certificate(self):
        fetchmail = shutil.which("fetchmail")
        self.assertIsNotNone(fetchmail, "fetchmail is not installed; install the packages of scripts/packages.txt")
        home = tempfile.mkdtemp(prefix="postwick-fetchmail-tls-")
        self.addCleanup(shutil.rmtree, home, True)
        out = os.path.join(home, "delivered")
        os.mkdir(out)
        rcfile = os.path.join(home, "fetchmailrc")
        with open(rcfile, "w") as rc:
            rc.write("set no syslog\nset no bouncemail\nset invisible\n")
            rc.write("poll %s service %d protocol pop3 auth password timeout 30\n" % (fx.LOOPBACK, self.proxy.port))
            rc.write('  user "ann" password "%s" fetchall no rewrite no keep\n' % PASSWORD)
            rc.write("""  mda "/bin/sh -c 'cat > %s/message.$$'"\n""" % out)
        os.chmod(rcfile, 0o600)
        result = subprocess.run([fetchmail, "-f", rcfile, "--nosyslog", "--pidfile", os.path.join(home, "pid"),
                                 "--sslproto", "tls1.2+", "--sslcertck", "--sslcertfile", self.certificate],
                                env=dict(os.environ, HOME=home, FETCHMAILHOME=home), capture_output=True, text=True,
                                timeout=FETCHMAIL_TIMEOUT_S)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        delivered = sorted(fx.read_bytes(os.path.join(out, name)) for name in os.listdir(out))
        self.assertEqual(delivered, sorted(b"".join(line + b"\n" for line in lines) for lines in self.messages))
        self.assertEqual(fx.message_files(self.proxy.mail_folder("ann")), [])
        self.assertTrue(self.proxy.wait_for_log("TLS started: "))


class MismatchedKeyTest(TlsProxyTestCase):
    """The key of another certificate: the log says why and the server runs on without STLS."""

    key_name = "other"

    def test_server_runs_without_stls(self):
        self.assertTrue(self.proxy.wait_for_log("STLS is off: the private key in "))
        self.assertIn("does not belong to the certificate", self.proxy.log_text())
        with fx.RawPop3(self.proxy.port) as client:
            client.send("CAPA")
            self.assertEqual(client.lines_to_dot(),
                             ["+OK Capability list follows", "USER", "TOP", "UIDL", "PIPELINING", "."])
            client.send("STLS")
            self.assertEqual(client.line(), "-ERR Unknown command")
            self.assertTrue(client.login("ann", PASSWORD).startswith("+OK ann has 3 messages"))


class PipeliningTest(TlsProxyTestCase):

    def test_batch_in_one_packet_gets_every_answer_in_order(self):
        files = [os.path.join(self.proxy.mail_folder("ann"), name)
                 for name in fx.message_files(self.proxy.mail_folder("ann"))]
        sizes = [fx.message_size(fx.read_bytes(path)) for path in files]
        batch = "USER ann\r\nPASS %s\r\nSTAT\r\nLIST\r\nRETR 1\r\nNOOP\r\nQUIT\r\n" % PASSWORD
        with socket.create_connection((fx.LOOPBACK, self.proxy.port), timeout=10) as sock:
            reader = sock.makefile("rb")
            self.assertTrue(reader.readline().startswith(b"+OK Postwick"))
            sock.sendall(batch.encode())
            received = reader.read()  # up to the server's close
        total = sum(sizes)
        expected = [b"+OK Please enter password", b"+OK ann has 3 messages (%db)" % total, b"+OK 3 %d" % total,
                    b"+OK 3 %d" % total] + [b"%d %d" % (n, size) for n, size in enumerate(sizes, start=1)]
        expected += [b".", b"+OK %d octets" % sizes[0]]
        head = b"\r\n".join(expected) + b"\r\n"
        self.assertEqual(received[:len(head)], head)
        message = fx.read_bytes(files[0])
        self.assertEqual(received[len(head):], message + b".\r\n+OK\r\n+OK Dozi Vuvizo signed off\r\n")


if __name__ == "__main__":
    POSTWICK = fx.parse_arguments()
    fx.run_tests()
