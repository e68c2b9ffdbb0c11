"""bench_hostile_memory: the peak resident size (VmHWM), the time and the outcome of a real
`sorvex run` and of one collection by a real `postwick --headless` against a hostile POP3
server (hostile_pop3.py) playing one scenario per run, printed as a table.

    python3 bench/hostile/bench_hostile_memory.py --sorvex build/bin/sorvex --postwick build/bin/postwick

Each program gets a throw-away data folder made through its own command line: for sorvex an
identity and a POP3 account (security none) at the server, misc.ini [network]
AnswerDeadline; for postwick a user and an entry at the server, vazudid.ini [MultiPOP]
Interval=0 (it collects at once) and AnswerDeadline. `--smoke` ends every endless stream
after a few megabytes and runs with small headers, so that the whole bench takes seconds;
its figures mean nothing. Exit 1 when a program crashed, did not end within the guard time
or never reached the server, 2 for bad arguments.
"""

import argparse
import dataclasses
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration",
                                "postwick"))

import postwick_fixture  # noqa: E402  (the integration tests' postwick fixture)
from hostile_pop3 import HostilePop3Server, Sizes, scenarios  # noqa: E402

POLL_S = 0.02
TARGET_MB = 100.0
IDENTITY = "ann"
# The identity's password; the login checks its Argon2id hash with 64 MiB (`--no-password`: none).
IDENTITY_PASSWORD = "ann's secret"
ACCOUNT_PASSWORD = "remote-pass"
OUTCOME_CHARS = 150
SMOKE_SIZES = Sizes(stream_limit_bytes=2 * 1024 * 1024, drip_limit_bytes=3, drip_interval_s=0.05, big_headers=3,
                    big_header_bytes=64 * 1024)


def peak_resident_kb(pid):
    """VmHWM of the process in KiB, or 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid, "rb") as status:
            for line in status:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def shorten(text):
    text = " ".join(text.split())
    return text if len(text) <= OUTCOME_CHARS else text[:OUTCOME_CHARS - 3] + "..."


class Result:
    def __init__(self, peak_kb, seconds, outcome, sound=True):
        self.peak_mb = peak_kb / 1024.0
        self.seconds = seconds
        self.outcome = outcome
        self.sound = sound  # False: the program crashed or hung


# --- sorvex run ------------------------------------------------------------------------

def sorvex_command(binary, folder, arguments, stdin):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_DATA_HOME=os.path.join(folder, "xdg"))
    return [binary, "--data-dir", os.path.join(folder, "data"), *arguments], env, stdin.encode()


def prepare_sorvex(binary, folder, port, deadline_s, password):
    for arguments, stdin in (
            (["identity", "add", IDENTITY], password + "\n"),
            (["account", "add", "--identity", IDENTITY, "--description", "Hostile", "--host",
              postwick_fixture.LOOPBACK, "--port", str(port), "--login", "user", "--email", "user@example.org",
              "--security", "none"], ACCOUNT_PASSWORD + "\n")):
        command, env, data = sorvex_command(binary, folder, arguments, stdin)
        done = subprocess.run(command, env=env, input=data, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("sorvex %s failed: %s" % (" ".join(arguments[:2]), done.stderr.decode()))
    misc = os.path.join(folder, "data", "misc.ini")
    text = open(misc, encoding="utf-8").read() if os.path.exists(misc) else ""
    with open(misc, "w", encoding="utf-8") as out:
        out.write(text + "\n[network]\nAnswerDeadline=%d\n" % deadline_s)


def sorvex_outcome(exit_text, output):
    steps = [line.split("\t") for line in output.splitlines()]
    headers = sum(1 for step in steps if len(step) >= 2 and step[0].startswith("Retrieving message") and step[1] == "Ok")
    errors = [step for step in steps if len(step) >= 2 and step[1] == "Error"]
    rows = sum(1 for step in steps if step[0] in ("InBox", "DelBox"))
    # "Retrieving message #1 (129b size)": the number alone
    first = ("%s: %s" % (re.sub(r" \(\d+b size\)$", "", errors[0][0]), errors[0][2] if len(errors[0]) > 2 else "")
             if errors else "no error")
    more = " (+%d errors)" % (len(errors) - 1) if len(errors) > 1 else ""
    return shorten("%s; %d headers, %d rows; %s%s" % (exit_text, headers, rows, first, more))


def run_sorvex(binary, server, arguments, guard_s):
    password = "" if arguments.no_password else IDENTITY_PASSWORD
    with tempfile.TemporaryDirectory(prefix="hostile-sorvex-") as folder:
        prepare_sorvex(binary, folder, server.port, arguments.deadline, password)
        command, env, data = sorvex_command(binary, folder, ["run", "--identity", IDENTITY], password + "\n")
        with tempfile.TemporaryFile() as out:
            started = time.monotonic()
            process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT)
            process.stdin.write(data)
            process.stdin.close()
            peak_kb, status, usage, hung = 0, None, None, False
            while status is None:
                peak_kb = max(peak_kb, peak_resident_kb(process.pid))
                pid, wait_status, wait_usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    status, usage = wait_status, wait_usage
                elif time.monotonic() - started > guard_s:
                    hung = True
                    os.kill(process.pid, signal.SIGKILL)
                else:
                    time.sleep(POLL_S)
            seconds = time.monotonic() - started
            process.returncode = os.waitstatus_to_exitcode(status)
            # ru_maxrss is the same high-water mark, read at the exit the polling may just miss
            peak_kb = max(peak_kb, usage.ru_maxrss)
            out.seek(0)
            output = out.read().decode("utf-8", "replace")
    if hung:
        return Result(peak_kb, seconds, "no end within %d s (killed)" % guard_s, sound=False)
    if process.returncode < 0:
        return Result(peak_kb, seconds, "killed by signal %d: %s" % (-process.returncode, shorten(output[-300:])),
                      sound=False)
    return Result(peak_kb, seconds, sorvex_outcome("exit %d" % process.returncode, output))


# --- postwick --headless ---------------------------------------------------------------

def folder_bytes(folder):
    """The bytes of every file in the mailbox folder, hidden spool files included."""
    try:
        return sum(entry.stat().st_size for entry in os.scandir(folder) if entry.is_file())
    except OSError:
        return 0


def collection_outcome(log, folder, most_on_disk):
    """What the log says of the entry between the start and the end of the collection."""
    begun = log.find("Collecting mail...")
    lines = log[begun:].splitlines()[1:] if begun >= 0 else []
    failed = [line for line in lines if re.search(r"\bError\b", line)]
    stored = sum(1 for name in os.listdir(folder) if name.endswith(".msg"))
    text = "%d stored, %.1f MB on disk at most, %.1f MB left" % (stored, most_on_disk / 1e6, folder_bytes(folder) / 1e6)
    if failed:
        # "[date] [Error] [thread] [MPOP] text": the text alone
        text += "; " + re.sub(r"^(?:\[[^\]]*\]\s*)+", "", failed[0])
    return shorten(text)


def run_postwick(binary, server, arguments, guard_s):
    settings = {"MultiPOP": {"Interval": "0", "AnswerDeadline": str(arguments.deadline)}}
    with postwick_fixture.Postwick(binary, settings=settings) as postwick:
        folder = postwick.add_user("collected", "local-pass")
        postwick.add_entry("collected", postwick_fixture.LOOPBACK, server.port, "user", ACCOUNT_PASSWORD)
        launched = time.monotonic()
        postwick.start()
        peak_kb, most_on_disk, begun = 0, 0, None
        while True:
            log = postwick.log_text()
            peak_kb = max(peak_kb, peak_resident_kb(postwick.process.pid))
            most_on_disk = max(most_on_disk, folder_bytes(folder))
            if begun is None and "Collecting mail..." in log:
                begun = time.monotonic()
            if "Collecting mail complete" in log or "Collecting mail stopped" in log:
                break
            if postwick.process.poll() is not None:
                return Result(peak_kb, time.monotonic() - launched, "postwick ended (status %d) during the collection"
                              % postwick.process.returncode, sound=False)
            if time.monotonic() - launched > guard_s:
                return Result(peak_kb, time.monotonic() - launched, "no end within %d s" % guard_s, sound=False)
            time.sleep(POLL_S)
        seconds = time.monotonic() - begun
        peak_kb = max(peak_kb, peak_resident_kb(postwick.process.pid))
        return Result(peak_kb, seconds, collection_outcome(log, folder, most_on_disk))


# --- the table -------------------------------------------------------------------------

RUNNERS = {"sorvex": run_sorvex, "postwick": run_postwick}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sorvex", required=True)
    parser.add_argument("--postwick", required=True)
    parser.add_argument("--smoke", action="store_true", help="small sizes, figures that mean nothing")
    parser.add_argument("--scenario", action="append", help="run only these scenarios (repeatable)")
    parser.add_argument("--program", action="append", choices=sorted(RUNNERS), help="run only these programs")
    parser.add_argument("--deadline", type=int, default=10, help="AnswerDeadline in seconds (10 at least)")
    parser.add_argument("--headers", type=int, default=0, help="headers of big-headers (default 300)")
    parser.add_argument("--no-password", action="store_true", help="an identity without a password for sorvex")
    parser.add_argument("--guard", type=int, default=0, help="seconds after which a run counts as hung")
    return parser.parse_args()


def main():
    arguments = parse_arguments()
    sizes = SMOKE_SIZES if arguments.smoke else Sizes()
    if arguments.headers > 0:
        sizes = dataclasses.replace(sizes, big_headers=arguments.headers)
    guard_s = arguments.guard or (30 if arguments.smoke else 3 * arguments.deadline + 120)
    chosen = [s for s in scenarios(sizes) if not arguments.scenario or s.name in arguments.scenario]
    if not chosen:
        print("no such scenario", file=sys.stderr)
        return 2
    print("Load average before: %.2f %.2f %.2f; AnswerDeadline %d s; sorvex identity %s" % (
        *os.getloadavg(), arguments.deadline, "without a password" if arguments.no_password else "with a password"))
    row = "%-20s %-9s %8s %8s  %s"
    print(row % ("scenario", "program", "peak MB", "seconds", "outcome"))
    sound, over = True, []
    for scenario in chosen:
        for program in (p for p in scenario.programs if not arguments.program or p in arguments.program):
            with HostilePop3Server(scenario, sizes) as server:
                result = RUNNERS[program](getattr(arguments, program), server, arguments, guard_s)
                sent_mb, deletions = server.sent_bytes / 1e6, server.commands.count("DELE")
                if not server.commands:  # a data folder or entry that did not work
                    result.outcome, result.sound = "never reached the server: " + result.outcome, False
            print(row % (scenario.name, program, "%.1f" % result.peak_mb, "%.2f" % result.seconds,
                         "%s [server sent %.1f MB, %d DELE]" % (result.outcome, sent_mb, deletions)), flush=True)
            sound &= result.sound
            if result.peak_mb > TARGET_MB:
                over.append("%s/%s %.1f MB" % (scenario.name, program, result.peak_mb))
    print("Scenarios: " + "; ".join("%s: %s" % (s.name, s.what) for s in chosen))
    print("Peak over %d MB: %s" % (TARGET_MB, ", ".join(over) if over else "none"))
    print("Load average after: %.2f %.2f %.2f" % os.getloadavg())
    return 0 if sound else 1


if __name__ == "__main__":
    sys.exit(main())
