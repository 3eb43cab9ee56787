#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (FUZZ_SECONDS, default
# 60), as many at once as there are processors, seeded with the generated data files (the
# renderers' target with a mesh and a path in one). Earlier findings in fuzz/regressions/TARGET/
# run first. A crash fails the run, shows the end of its log (build-fuzz/logs/) and leaves its
# input in build-fuzz/findings/. Arguments go to cmake (scripts/test.sh turns warnings into
# errors this way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALINE_FUZZ=ON \
  -DVEXALINE_TESTS=OFF -DVEXALINE_BENCH=OFF "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target data module_scan_fuzz mesh_fuzz spline_fuzz palette_fuzz render_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/findings" "$dir/logs"
declare -A seeds=([module_scan]="*.xm" [mesh]="*.x" [spline]="*.spl" [palette]="*.pal")
# One target's run: its corpus seeded, its earlier findings first, then the bounded fuzzing;
# what it says goes to its own log, shown when it ends.
fuzz_target() {
  local target=$1 corpus="$dir/corpus/$1" regressions="$root/fuzz/regressions/$1"
  mkdir -p "$corpus"
  if [ "$target" = render ]; then
    # A mesh, a line "%%", a path: each of the show's meshes with each of its paths.
    for mesh in "$dir"/data/*.x; do
      for path in "$dir"/data/*.spl; do
        { cat "$mesh"; printf '\n%%%%\n'; cat "$path"; } >"$corpus/$(basename "$mesh" .x)-$(basename "$path" .spl)"
      done
    done
  else
    # shellcheck disable=SC2086
    cp "$dir"/data/${seeds[$target]} "$corpus/"
  fi
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$dir/fuzz/${target}_fuzz" "$regressions"/* || return 1
  fi
  "$dir/fuzz/${target}_fuzz" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=262144 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1
}

# As many targets at once as there are processors: each fuzzes on one.
status=0
running=0
targets=(module_scan mesh spline palette render)
finish_one() {
  local ended rc=0
  wait -n -p ended || rc=$?
  running=$((running - 1))
  if [ "$rc" -eq 0 ]; then
    echo "${names[$ended]}:"
    tail -n 4 "$dir/logs/${names[$ended]}.log"
  else
    echo "fuzz.sh: ${names[$ended]} failed (status $rc):"
    tail -n 60 "$dir/logs/${names[$ended]}.log"
    status=1
  fi
}
declare -A names
for target in "${targets[@]}"; do
  [ "$running" -lt "$(nproc)" ] || finish_one
  echo "fuzzing $target for ${seconds}s"
  fuzz_target "$target" >"$dir/logs/$target.log" 2>&1 &
  names[$!]=$target
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do finish_one; done
exit "$status"
