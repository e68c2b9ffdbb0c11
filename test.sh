#!/usr/bin/env bash
# ./test.sh: installs what is missing, builds with the tests and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" test
cd "$top/build-test"
# Most tests wait on servers and sockets rather than compute, so three run per core.
ctest --output-on-failure --parallel "$(( $(nproc) * 3 ))" "$@"
