#!/usr/bin/env bash
# Runs every benchmark and prints one table: time per iteration, its share of the 14.27 ms
# display period, heap allocations per iteration of the timed loop (frame benchmarks) and the
# most heap held, set-up included. Extra arguments go to
# the benchmark program (e.g. --benchmark_filter=Frame).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXALINE_BUILD_DIR:-"$root/build"}
[ -x "$build/bench/vexaline_bench" ] || "$root/scripts/build.sh" "$build"
cd "$build"  # the benchmarks read data/ from here
json=$(mktemp)
trap 'rm -f "$json"' EXIT
./bench/vexaline_bench --benchmark_format=json "$@" >"$json"
python3 - "$json" <<'PY'
import json, sys
period_ns = 359200 / 25175000 * 1e9
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(f"| {'benchmark':44} | {'time':>12} | {'of a period':>11} | {'allocs/iter':>11} | {'peak heap':>10} |")
print(f"|{'-'*46}|{'-'*14}|{'-'*13}|{'-'*13}|{'-'*12}|")
for r in runs:
    ns = r["real_time"] * scale[r.get("time_unit", "ns")]
    time = f"{ns/1e6:.2f} ms" if ns >= 1e6 else f"{ns/1e3:.1f} us" if ns >= 1e3 else f"{ns:.0f} ns"
    share = f"{100*ns/period_ns:.2f} %" if ns < period_ns * 10 else ""
    allocs = f"{r['heap_allocs_per_iter']:.2f}" if "heap_allocs_per_iter" in r else ""
    peak = f"{r['max_bytes_used']/1024:.0f} KiB" if "max_bytes_used" in r else ""
    print(f"| {r['name'][:44]:44} | {time:>12} | {share:>11} | {allocs:>11} | {peak:>10} |")
PY
