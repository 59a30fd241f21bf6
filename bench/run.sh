#!/usr/bin/env bash
# Runs every benchmark and prints the report: medians, spreads and the ratios
# against their targets. Takes a quarter of an hour on a 2-core machine; keep
# the machine otherwise idle.
#
#   bench/run.sh [BUILD_DIR] [REPS]      (defaults: out-bench, 7)
#   VORN_BENCH_SMOKE=1 bench/run.sh      one quick pass on a small input, no report
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-out-bench}
REPS=${2:-7}

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$B"

if [ -n "${VORN_BENCH_SMOKE:-}" ]; then
  VORN_BENCH_INPUTS=/dev/null VORN_BENCH_DENSE_MB=0.2 VORN_BENCH_MIXED_MB=0.2 "$B/bench/vorn_bench" --benchmark_min_time=0
  "$B/bench/make_dense" 0.2 > "$B/smoke.txt"
  "$B/bench/floor_cli" < "$B/smoke.txt" > /dev/null
  "$B/vorn" < "$B/smoke.txt" > /dev/null
  if [ -x "$B/bench/tree_sitter_bench" ]; then "$B/bench/tree_sitter_bench" "$B/smoke.txt" 1 > /dev/null; fi
  exit 0
fi

D="$B/bench-data"
R="$B/bench-results"
rm -rf "$R"
mkdir -p "$R"
"$B/bench/make_dense" 8 > "$D/markup-dense-8.txt"
"$B/bench/make_dense" 64 > "$D/markup-dense-64.txt"
"$B/bench/make_dense" 8 long > "$D/markup-longspan-8.txt"
"$B/bench/make_dense" 8 mixed > "$D/markup-mixed-8.txt"
"$B/bench/make_dense" 64 mixed > "$D/markup-mixed-64.txt"

paths="alloc_floor vorn_parse output_floor vorn_output scan_noop scan_runs peer_noop parse_cpp"

# Each path on each input in a process of its own: what one path leaves in
# the allocator (memory kept or given back) must not speed up or slow down
# the next. The paths take turns, one timed run each per round, so that a
# machine that drifts over the minutes drifts for all of them alike.
gbench() {  # binary, input file, result directory
  mkdir -p "$3"
  for round in $(seq "$REPS"); do
    for p in $paths; do
      VORN_BENCH_INPUTS="$2" VORN_BENCH_DENSE_MB=0 "$1" --benchmark_filter="^$p/" \
        --benchmark_min_warmup_time=0.3 --benchmark_format=json \
        --benchmark_out="$3/$p-$(basename "$2")-$round.json" >/dev/null
    done
  done
}

for input in prose-ascii prose-utf8 markup-dense-8 markup-longspan-8 markup-mixed-8; do
  echo "in-process benchmarks on $input..."
  gbench "$B/bench/vorn_bench" "$D/$input.txt" "$R/glibc"
  if [ -x "$B/bench/vorn_bench_mimalloc" ]; then
    gbench "$B/bench/vorn_bench_mimalloc" "$D/$input.txt" "$R/mimalloc"
  fi
done
echo "growth: 64 MB of dense markup..."
gbench "$B/bench/vorn_bench" "$D/markup-dense-64.txt" "$R/glibc-64"
echo "64 MB of mixed markup..."
paths="alloc_floor vorn_parse" gbench "$B/bench/vorn_bench" "$D/markup-mixed-64.txt" "$R/glibc-64"

echo "end to end and peak memory..."
: > "$R/e2e.tsv"
once() {  # label, input, command...
  local label=$1 input=$2
  shift 2
  /usr/bin/time -f "$input	$label	%e	%M" "$@" < "$D/$input.txt" > /dev/null 2>> "$R/e2e.tsv"
}
for input in prose-ascii prose-utf8 markup-dense-8 markup-longspan-8 markup-mixed-8 markup-dense-64; do
  for _ in $(seq "$REPS"); do  # the programs take turns
    once vorn "$input" "$B/vorn"
    once floor "$input" "$B/bench/floor_cli"
    once floor-alloc "$input" "$B/bench/floor_cli" alloc
    if [ -x "$B/bench/vorn_glibc" ]; then
      once vorn-glibc "$input" "$B/bench/vorn_glibc"
      once floor-mimalloc "$input" "$B/bench/floor_cli_mimalloc"
      once floor-alloc-mimalloc "$input" "$B/bench/floor_cli_mimalloc" alloc
    fi
  done
done

python3 bench/report.py "$R"
