#!/usr/bin/env bash
# build.sh release|test: configures and builds into build/ (Release) or build-test/ (with the
# tests and benchmarks; warnings are errors there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$top/build";      flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  # -O2 without debug information: -O3 and -g made the code under test slower to build, not
  # better tested. Configure a folder of your own with -DCMAKE_BUILD_TYPE=Debug to debug.
  test)    dir="$top/build-test"
           flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
                  -DSORVEX_TESTS=ON -DSORVEX_WERROR=ON) ;;
  *) echo "usage: build.sh release|test" >&2; exit 2 ;;
esac
# Configuring an existing folder again is quick and brings it to the flags above.
cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
# SORVEX_JOBS bounds the compile jobs when several builds share a machine.
cmake --build "$dir" --parallel "${SORVEX_JOBS:-$(nproc)}"
