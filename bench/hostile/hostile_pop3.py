"""A hostile POP3 server on loopback: it logs anyone in and then plays one scenario, an answer
that never ends, drips, or announces more than it lists. Each connection is served on a thread
of its own; an answer is written as fast as the client takes it (a blocking send), so that
an endless one costs the client whatever it keeps of it.

Sizes come from a Sizes record: the full run streams without end, the smoke run ends every
endless stream after a few megabytes (and the drip after a few bytes) by closing the
connection, so that it takes seconds and still walks every path of the bench.
"""

import itertools
import socket
import threading
import time
from dataclasses import dataclass

LOOPBACK = "127.0.0.1"
CRLF = b"\r\n"
# What one send carries of an endless stream.
STREAM_CHUNK_BYTES = 256 * 1024
# The client's header cap, as it counts a kept line: its bytes and about 80 more.
HEADER_CAP_BYTES = 1024 * 1024
KEPT_LINE_OVERHEAD_BYTES = 80
# A header line as long as RFC 5322 allows, so that few lines carry the header.
LONG_LINE_BYTES = 998


@dataclass
class Sizes:
    stream_limit_bytes: int = 0  # 0: endless streams never end
    drip_limit_bytes: int = 0  # 0: the drip never ends
    drip_interval_s: float = 0.3
    big_headers: int = 300
    big_header_bytes: int = 0  # 0: just under the header cap as the client counts it


class Closed(Exception):
    """The client went away."""


def small_header(number):
    return (b"From: Sender %d <sender%d@example.org>\r\nTo: ann@example.com\r\n"
            b"Subject: Message %d\r\nMessage-ID: <%d@hostile.example>\r\n\r\n" % (number, number, number, number))


def small_message(number):
    return small_header(number) + b"A short body.\r\n"


def big_header_body(target_bytes):
    """Header lines (no Message-ID) of about target_bytes as the client counts them."""
    if target_bytes == 0:
        target_bytes = HEADER_CAP_BYTES - 16 * 1024
    per_line = LONG_LINE_BYTES + len(CRLF) + KEPT_LINE_OVERHEAD_BYTES
    lines = max(1, target_bytes // per_line)
    fill = b"x" * (LONG_LINE_BYTES - len(b"X-Fill-00000: "))
    return b"".join(b"X-Fill-%05d: %s\r\n" % (i, fill) for i in range(lines))


def repeated(chunk, limit_bytes):
    """The chunk over and over; with a limit, the connection is closed after limit_bytes."""
    if limit_bytes == 0:
        yield from itertools.repeat(chunk)
    yield from itertools.repeat(chunk, max(1, limit_bytes // len(chunk)))
    raise Closed()


def endless_lines(line, limit_bytes):
    return repeated(line * max(1, STREAM_CHUNK_BYTES // len(line)), limit_bytes)


def endless_listing(limit_bytes, size=100):
    """'n size' lines with rising numbers."""
    sent = 0
    for first in itertools.count(1, 4096):
        chunk = b"".join(b"%d %d\r\n" % (n, size) for n in range(first, first + 4096))
        yield chunk
        sent += len(chunk)
        if limit_bytes and sent >= limit_bytes:
            raise Closed()


class Scenario:
    """The answers of one scenario: a table from command to the answer's pieces. Commands
    the table leaves out get the ordinary answers of a server with `count` small messages."""

    def __init__(self, name, what, programs, count=1, answers=None):
        self.name = name
        self.what = what
        self.programs = programs
        self.count = count
        self.answers = answers or {}

    def answer(self, command, argument, sizes):
        special = self.answers.get(command)
        if special is not None:
            return special(argument, sizes)
        return ordinary_answer(command, argument, self.count)


def multi(lines):
    return [b"+OK\r\n"] + list(lines) + [b".\r\n"]


def listing(argument, count, value):
    """LIST or UIDL: the whole listing, or the line of one message (the client's check that
    its answers are still in step)."""
    if not argument:
        return multi(b"%d %s\r\n" % (n, value(n)) for n in range(1, count + 1))
    number = int(argument) if argument.isdigit() else 0
    return [b"+OK %d %s\r\n" % (number, value(number))] if 1 <= number <= count else [b"-ERR no such message\r\n"]


def ordinary_answer(command, argument, count):
    number = int(argument.split()[0]) if argument.split() and argument.split()[0].isdigit() else 0
    known = 1 <= number <= count
    if command in ("USER", "PASS", "NOOP", "RSET", "QUIT"):
        return [b"+OK\r\n"]
    if command == "CAPA":
        return multi([b"USER\r\n", b"UIDL\r\n", b"TOP\r\n", b"PIPELINING\r\n"])
    if command == "STAT":
        return [b"+OK %d %d\r\n" % (count, count * len(small_message(1)))]
    if command == "LIST":
        return listing(argument, count, lambda n: b"%d" % len(small_message(n)))
    if command == "UIDL":
        return listing(argument, count, lambda n: b"uid-%d" % n)
    if command == "TOP" and known:
        return multi([small_header(number)])
    if command == "RETR" and known:
        return multi([small_message(number)])
    if command == "DELE" and known:
        return [b"+OK\r\n"]
    return [b"-ERR no such message or command\r\n"]


def drip(argument, sizes):
    """A header that arrives one byte at a time."""
    yield b"+OK\r\n"
    text = itertools.cycle(b"X-Drip: slowly\r\n")
    for sent in itertools.count():
        if sizes.drip_limit_bytes and sent >= sizes.drip_limit_bytes:
            raise Closed()
        yield bytes([next(text)])
        time.sleep(sizes.drip_interval_s)


def big_headers_scenario(sizes):
    fill = big_header_body(sizes.big_header_bytes)
    size = len(fill) + 200

    def top(argument, _):
        number = int(argument.split()[0])
        return multi([b"Message-ID: <%d@hostile.example>\r\n" % number, fill, CRLF])

    def retr(argument, _):
        number = int(argument.split()[0])
        return multi([b"Message-ID: <%d@hostile.example>\r\n" % number, fill, CRLF, b"A short body.\r\n"])

    return Scenario("big-headers", "%d headers of %.2f MB" % (sizes.big_headers, len(fill) / 1e6),
                    ("sorvex", "postwick"), count=sizes.big_headers, answers={
                        "STAT": lambda a, s: [b"+OK %d %d\r\n" % (sizes.big_headers, sizes.big_headers * size)],
                        "LIST": lambda a, s: listing(a, sizes.big_headers, lambda n: b"%d" % size),
                        "TOP": top, "RETR": retr})


def scenarios(sizes):
    """Every scenario, in the order of the table."""
    header_line = b"X-Endless: " + b"x" * 65 + CRLF
    body_line = b"y" * 76 + CRLF
    two = {"STAT": lambda a, s: [b"+OK 2147483647 2147483647\r\n"]}
    return [
        Scenario("baseline", "an ordinary server with one small message", ("sorvex", "postwick")),
        Scenario("endless-top", "TOP n 0 never ends (header lines)", ("sorvex", "postwick"), answers={
            "TOP": lambda a, s: itertools.chain([b"+OK\r\n"], endless_lines(header_line, s.stream_limit_bytes))}),
        Scenario("drip-top", "TOP n 0 drips a byte every %.1f s" % sizes.drip_interval_s, ("sorvex", "postwick"),
                 answers={"TOP": drip}),
        Scenario("stat-max", "STAT 2147483647, LIST of 2", ("sorvex", "postwick"), count=2, answers=two),
        Scenario("endless-list", "LIST never ends", ("sorvex", "postwick"), answers={
            "LIST": lambda a, s: itertools.chain([b"+OK\r\n"], endless_listing(s.stream_limit_bytes))}),
        Scenario("endless-line-status", "the STAT line never ends", ("sorvex", "postwick"), answers={
            "STAT": lambda a, s: itertools.chain([b"+OK "], repeated(b"9" * STREAM_CHUNK_BYTES, s.stream_limit_bytes))}),
        Scenario("endless-line-top", "a header line never ends", ("sorvex", "postwick"), answers={
            "TOP": lambda a, s: itertools.chain([b"+OK\r\nSubject: "],
                                                repeated(b"z" * STREAM_CHUNK_BYTES, s.stream_limit_bytes))}),
        big_headers_scenario(sizes),
        Scenario("endless-retr", "RETR never ends (body lines)", ("postwick",), answers={
            "RETR": lambda a, s: itertools.chain([b"+OK\r\n", small_header(1)],
                                                 endless_lines(body_line, s.stream_limit_bytes))}),
    ]


class HostilePop3Server:
    """Serves one scenario on a free loopback port until closed; counts what it sent."""

    def __init__(self, scenario, sizes):
        self.scenario = scenario
        self.sizes = sizes
        self.sent_bytes = 0
        self.commands = []
        self._lock = threading.Lock()
        self._listener = socket.create_server((LOOPBACK, 0))
        self.port = self._listener.getsockname()[1]
        self._open = []
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self._listener.close()
        for connection in list(self._open):
            connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            self._open.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _send(self, connection, pieces):
        for piece in pieces:
            connection.sendall(piece)
            with self._lock:
                self.sent_bytes += len(piece)

    def _serve(self, connection):
        try:
            reader = connection.makefile("rb")
            self._send(connection, [b"+OK hostile server ready\r\n"])
            for line in reader:
                words = line.decode("latin-1").strip().split(" ", 1)
                command, argument = words[0].upper(), words[1] if len(words) > 1 else ""
                with self._lock:
                    self.commands.append(command)
                answer = self.scenario.answer(command, argument, self.sizes)
                self._send(connection, answer)
                if command == "QUIT":
                    break
        except (OSError, ValueError, Closed):
            pass  # the client ended the connection, as it should against this server, or the stream its limit
        finally:
            connection.close()
