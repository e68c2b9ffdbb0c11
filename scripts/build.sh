#!/usr/bin/env bash
# build.sh release|test: configures (once) and builds into build/ or build-test/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$top/build";      flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  test)    dir="$top/build-test"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEX_TESTS=ON) ;;
  *) echo "usage: build.sh release|test" >&2; exit 2 ;;
esac
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
