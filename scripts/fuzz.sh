#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the fuzz targets with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/ (the whole tree without precompiled headers,
# so a missing include fails here), then runs each target (all of them unless named) for
# SECONDS (default 60) on its seed corpus. What a run finds that covers new code grows
# build-fuzz/corpus/TARGET, never the seeds in the repository; an input that fails a target
# is kept in build-fuzz/findings/TARGET/ and makes the script fail. FUZZ_JOBS targets run at
# once (default: half the cores). Prints runs, coverage and the corpus per target.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
dir="$top/build-fuzz"
"$top/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVEX_PCH=OFF -DSORVEX_FUZZ=ON >/dev/null
cmake --build "$dir" --parallel "${SORVEX_JOBS:-$(nproc)}"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd "$top/fuzz/corpus" && ls)
fi
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}

run_target() {
  local name=$1 corpus="$dir/corpus/$1" findings="$dir/findings/$1" dict=()
  mkdir -p "$corpus" "$findings"
  [[ -f "$top/fuzz/dict/$name.dict" ]] && dict=(-dict="$top/fuzz/dict/$name.dict")
  # A case that takes over 10 s, or one allocation over 512 MB, is a finding too: a hostile
  # input must not stall or swamp a program. The whole process may grow further: ASan's
  # allocator keeps what was freed (a trivial Qt target levels off near 500 MB).
  if "$dir/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=4096 \
       -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "$top/fuzz/corpus/$name" \
       >"$dir/findings/$name.log" 2>&1; then
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$dir/findings/$name.log" | awk '{print $2}') runs," \
         "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$dir/findings/$name.log" | tail -1)," \
         "corpus $(ls "$corpus" | wc -l) inputs, no finding"
  else
    echo "$name: FINDING, see $dir/findings/$name.log and $findings/"
    return 1
  fi
}
export -f run_target
export dir top seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'
