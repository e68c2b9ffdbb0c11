#!/usr/bin/env bash
# ./run.sh [PROGRAM] [ARGS...]: installs what is missing, builds (Release) and starts PROGRAM
# (sorvex when the first argument is an option or there is none).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release >&2
# PROGRAM may be left out before options: ./run.sh --data-dir DIR starts sorvex with them
program=sorvex
if [[ $# -gt 0 && $1 != -* ]]; then
  program=$1
  shift
fi
exe="$top/build/bin/$program"
if [[ ! -x "$exe" ]]; then
  programs=$(find "$top/build/bin" -maxdepth 1 -type f -executable -printf '%f\n' | sort | tr '\n' ' ')
  echo "run.sh: there is no program '$program' (yet). Programs: ${programs}" >&2
  echo "Start one with ./run.sh PROGRAM [ARGS...], for example: ./run.sh postwick --help" >&2
  exit 2
fi
exec "$exe" "$@"
