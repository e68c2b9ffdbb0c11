"""scripts/setup.sh decides who installs the missing packages: root itself, another user
through sudo, nobody when there is no sudo. The package tools are stand-ins that record how
they were called; nothing is installed."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MISSING = "fetchmail"

# Each stand-in appends one line to the log: its name, whether it runs under the sudo
# stand-in, and its arguments.
RECORDER = """#!/bin/bash
echo "$(basename "$0") sudo=${UNDER_SUDO:-no} $*" >> "$STAND_IN_LOG"
"""

STAND_INS = {
    "dpkg-query": RECORDER.replace("$*", "query") + """
pkg="${@: -1}"
[[ "$pkg" == "%s" ]] && exit 1
printf 'install ok installed'
""" % MISSING,
    "apt-get": RECORDER,
    "sudo": RECORDER + 'UNDER_SUDO=yes exec "$@"\n',
}


def setup_script():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--setup", required=True)
    known, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return known.setup


SETUP = None


class SetupScript(unittest.TestCase):

    def run_setup(self, uid, with_sudo, installed_all=False):
        """Runs setup.sh with a PATH of stand-ins and the few real tools it needs."""
        folder = tempfile.mkdtemp(prefix="setup-test-")
        self.addCleanup(shutil.rmtree, folder)
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        stand_ins = dict(STAND_INS)
        stand_ins["id"] = "#!/bin/bash\necho %d\n" % uid
        if installed_all:
            stand_ins["dpkg-query"] = "#!/bin/bash\nprintf 'install ok installed'\n"
        if not with_sudo:
            del stand_ins["sudo"]
        for name, text in stand_ins.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as script:
                script.write(text)
            os.chmod(path, 0o755)
        for tool in ("grep", "dirname", "env", "basename"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        log = os.path.join(folder, "calls.log")
        open(log, "w").close()
        result = subprocess.run(["/bin/bash", SETUP], capture_output=True, text=True, timeout=60,
                                env={"PATH": bin_dir, "STAND_IN_LOG": log})
        with open(log) as calls:
            lines = [line.rstrip("\n") for line in calls if not line.startswith("dpkg-query")]
        return result, lines

    def test_user_installs_through_sudo(self):
        result, calls = self.run_setup(uid=1000, with_sudo=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, [
            "sudo sudo=no env DEBIAN_FRONTEND=noninteractive apt-get update -qq",
            "apt-get sudo=yes update -qq",
            "sudo sudo=no env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
            + MISSING,
            "apt-get sudo=yes install -y -qq --no-install-recommends " + MISSING,
        ])
        self.assertIn("Installing with sudo: " + MISSING, result.stderr)

    def test_root_installs_itself(self):
        result, calls = self.run_setup(uid=0, with_sudo=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, [
            "apt-get sudo=no update -qq",
            "apt-get sudo=no install -y -qq --no-install-recommends " + MISSING,
        ])

    def test_user_without_sudo_is_told_the_command(self):
        result, calls = self.run_setup(uid=1000, with_sudo=False)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(calls, [])
        self.assertIn("  apt-get install -y " + MISSING + "\n", result.stderr)

    def test_nothing_missing_asks_for_nothing(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                result, calls = self.run_setup(uid=uid, with_sudo=True, installed_all=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(calls, [])
                self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    SETUP = setup_script()
    unittest.main()
