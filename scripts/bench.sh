#!/usr/bin/env bash
# Runs every benchmark and prints one table: time per iteration (one display frame for the
# frame benchmarks), its share of the 14.27 ms display period, heap allocations per iteration
# of the timed loop and the most heap held, set-up included. Beside the table: the whole show on
# the capture program with no output, and with a frame trace, as times real time (best of
# three). It takes two to three minutes on a quiet machine: the whole-show runs (two videos,
# traces, the unthrottled show) are most of it.
#
#   scripts/bench.sh [--docs] [BENCHMARK ARGUMENTS...]
#
# --docs (or --readme, its older name) also writes all of it into docs/performance.md, between
# its two "bench.sh table" markers, so that the table there is always this script's output. Other arguments go to the benchmark
# program (e.g. --benchmark_filter=Frame).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXALINE_BUILD_DIR:-"$root/build"}
readme=
if [ "${1:-}" = --docs ] || [ "${1:-}" = --readme ]; then
  readme="$root/docs/performance.md"
  shift
fi
[ -x "$build/bench/vexaline_bench" ] || "$root/scripts/build.sh" "$build"
echo "bench.sh: running every benchmark; this takes two to three minutes on a quiet machine" >&2
cd "$build"  # the benchmarks read data/ from here
json=$(mktemp) out=$(mktemp)
trap 'rm -f "$json" "$out"' EXIT
./bench/vexaline_bench --benchmark_format=json "$@" >"$json"
{
python3 - "$json" <<'PY'
import json, sys
period_ns = 359200 / 25175000 * 1e9
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
runs = json.load(open(sys.argv[1]))["benchmarks"]
width = max([len("benchmark")] + [len(r["name"]) for r in runs])
print(f"| {'benchmark':{width}} | {'time':>12} | {'of a period':>11} | {'allocs/iter':>11} | {'peak heap':>10} |")
print(f"|{'-'*(width + 2)}|{'-'*14}|{'-'*13}|{'-'*13}|{'-'*12}|")
for r in runs:
    ns = r["real_time"] * scale[r.get("time_unit", "ns")]
    time = f"{ns/1e6:.2f} ms" if ns >= 1e6 else f"{ns/1e3:.1f} us" if ns >= 1e3 else f"{ns:.0f} ns"
    share = f"{100*ns/period_ns:.2f} %" if ns < period_ns * 10 else ""
    allocs = f"{r['heap_allocs_per_iter']:.2f}" if "heap_allocs_per_iter" in r else ""
    peak = f"{r['max_bytes_used']/1024:.0f} KiB" if "max_bytes_used" in r else ""
    print(f"| {r['name']:{width}} | {time:>12} | {share:>11} | {allocs:>11} | {peak:>10} |")
PY
python3 - "$PWD/vexaline-capture" <<'PY'
import os, re, resource, subprocess, sys, tempfile, time
program = sys.argv[1]
def run(args):
    """Show seconds, wall seconds and processor seconds of one whole show."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run([program] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    show = None
    for line in done.stderr.splitlines():
        found = re.search(r"show time ([0-9.]+) s", line)
        if found:
            show = float(found.group(1))
    return show, wall, cpu
with tempfile.TemporaryDirectory() as scratch:
    trace = os.path.join(scratch, "trace.csv")
    for name, args in (("no output", []), ("--trace", ["--trace", trace])):
        runs = [run(args) for _ in range(3)]
        show = next((r[0] for r in runs if r[0]), None)
        if show is None:  # only a run without output prints the summary; the trace has a row a frame
            show = (sum(1 for _ in open(trace)) - 1) * 359200 / 25175000
        wall = min(r[1] for r in runs)
        cpu = min(r[2] for r in runs)
        print(f"whole show, {name}: {show:.1f} s of show in {wall:.2f} s, {show / wall:.0f} times real time "
              f"({cpu:.2f} s of processor time, {show / cpu:.0f} times)")
PY
} | tee "$out"
if [ -n "$readme" ]; then
  python3 - "$out" "$readme" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
table = [l for l in lines if l.startswith("|")]
rest = [l for l in lines if not l.startswith("|")]
# The lines beside the table stay as printed: a code block of their own.
block = "\n".join(table) + "\n" + ("\n" + "\n".join("    " + l for l in rest) + "\n" if rest else "")
start, end = "<!-- bench.sh table: start -->\n", "<!-- bench.sh table: end -->\n"
text = open(sys.argv[2]).read()
if start not in text or end not in text:
    sys.exit(f"bench.sh: {sys.argv[2]} has no '{start.strip()}' ... '{end.strip()}' markers")
before, after = text.split(start, 1)
open(sys.argv[2], "w").write(before + start + block + end + after.split(end, 1)[1])
print(f"bench.sh: the table in {sys.argv[2]} is updated", file=sys.stderr)
PY
fi
