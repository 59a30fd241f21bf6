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
  VORN_BENCH_INPUTS=/dev/null VORN_BENCH_DENSE_MB=0.2 "$B/bench/vorn_bench" --benchmark_min_time=0
  "$B/bench/make_dense" 0.2 > "$B/smoke.txt"
  "$B/bench/floor_peak" < "$B/smoke.txt"
  "$B/vorn" < "$B/smoke.txt" > /dev/null
  exit 0
fi

D="$B/bench-data"
R="$B/bench-results"
mkdir -p "$R"
"$B/bench/make_dense" 8 > "$D/markup-dense-8.txt"
"$B/bench/make_dense" 64 > "$D/markup-dense-64.txt"
corpora="$D/prose-ascii.txt:$D/prose-utf8.txt:$D/markup-dense-8.txt"

gbench() {  # binary, inputs, json
  VORN_BENCH_INPUTS="$2" VORN_BENCH_DENSE_MB=0 "$1" --benchmark_repetitions="$REPS" \
    --benchmark_min_warmup_time=0.5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$3" >/dev/null
}

echo "in-process benchmarks (glibc malloc)..."
gbench "$B/bench/vorn_bench" "$corpora" "$R/glibc.json"
if [ -x "$B/bench/vorn_bench_mimalloc" ]; then
  echo "in-process benchmarks (mimalloc)..."
  gbench "$B/bench/vorn_bench_mimalloc" "$corpora" "$R/mimalloc.json"
fi
echo "growth: 64 MB of dense markup..."
gbench "$B/bench/vorn_bench" "$D/markup-dense-64.txt" "$R/glibc-64.json"

echo "end to end and peak memory..."
: > "$R/e2e.tsv"
for input in prose-ascii prose-utf8 markup-dense-8 markup-dense-64; do
  for exe in "$B/vorn" "$B/bench/vorn_glibc" "$B/bench/floor_peak" "$B/bench/floor_peak_mimalloc"; do
    [ -x "$exe" ] || continue
    for _ in $(seq "$REPS"); do
      /usr/bin/time -f "$input	$(basename "$exe")	%e	%M" "$exe" < "$D/$input.txt" > /dev/null 2>> "$R/e2e.tsv"
    done
  done
done

python3 bench/report.py "$R"
