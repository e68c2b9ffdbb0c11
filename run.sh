#!/usr/bin/env bash
# ./run.sh [PROGRAM] [ARGS...]: installs what is missing, builds (Release) and starts PROGRAM.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release >&2
program=${1:-sorvex}
[[ $# -gt 0 ]] && shift
exe="$top/build/bin/$program"
if [[ ! -x "$exe" ]]; then
  echo "run.sh: no program '$program'; built programs: $(ls "$top/build/bin" | tr '\n' ' ')" >&2
  exit 2
fi
exec "$exe" "$@"
