#!/usr/bin/env bash
# Plays the show in its window under a virtual display (Xvfb, 1024x768, the window's own size)
# for SECONDS (default 30) and reports what the window program cost: its share of one core, its
# threads and its resident memory. A measurement, not a test: the figure depends on the machine.
#
#   scripts/bench-window.sh [SECONDS]      BUILD=DIR picks the build folder (default build/)
#
# The sound goes through SDL's disk driver into /dev/null, so that mixing and queueing are
# counted as on a machine with a sound card; set SDL_AUDIODRIVER to measure another output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-"$root/build"}
seconds=${1:-30}
command -v xvfb-run >/dev/null || { echo "bench-window.sh needs xvfb-run (Debian xvfb)" >&2; exit 2; }
test -x "$build/vexaline" || { echo "no $build/vexaline: run scripts/build.sh first" >&2; exit 2; }
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
export SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  seconds=$1 work=$2
  ./vexaline >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
  # The clock starts once the show is under way, not while the program and X start up.
  for _ in $(seq 600); do
    grep -q "^Loading music" "$work/out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "^Loading music" "$work/out"; then
    echo "the window program did not start:" >&2; cat "$work/err" >&2; kill "$pid" 2>/dev/null; exit 1
  fi
  ticks() { read -r -a f <"/proc/$pid/stat"; echo $((f[13] + f[14])); }
  start=$(ticks) t0=$(date +%s.%N)
  sleep "$seconds"
  stop=$(ticks) t1=$(date +%s.%N)
  threads=$(awk "/^Threads:/ {print \$2}" "/proc/$pid/status")
  rss=$(awk "/^VmRSS:/ {print \$2}" "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v a="$start" -v b="$stop" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
      -v threads="$threads" -v rss="$rss" "BEGIN {
    wall = t1 - t0; cpu = (b - a) / hz
    printf \"vexaline under Xvfb at 1024x768: %.1f %% of one core (%.2f s of processor in %.1f s), %d threads, %.0f MB resident\n\", 100 * cpu / wall, cpu, wall, threads, rss / 1024
  }"
  grep -v "^DOS MEM" "$work/err" >&2 || true
' bench-window "$seconds" "$work"
