#!/usr/bin/env bash
# The renderers against md4c's HTML renderer, and JSON and text throughput:
# in-process on both corpora (whole, and cut into messages of about 120 bytes,
# one call each), then vorn-render against a minimal md4c HTML program end to
# end on the 20 MB corpora, with peak memory. Each path in a process of its
# own, the paths taking turns round by round; medians of REPS rounds.
#
#   bench/render.sh [BUILD_DIR] [REPS]      (defaults: out-bench, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-out-bench}
REPS=${2:-7}

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$B"

D="$B/bench-data"
R="$B/render-results"
rm -rf "$R"
mkdir -p "$R"
paths="render_html peer_html render_html_messages peer_html_messages render_json render_text"
for round in $(seq "$REPS"); do
  for input in prose-ascii prose-utf8; do
    for p in $paths; do
      VORN_BENCH_INPUTS="$D/$input.txt" VORN_BENCH_DENSE_MB=0 "$B/bench/vorn_bench" --benchmark_filter="^$p/" \
        --benchmark_min_warmup_time=0.3 --benchmark_format=json \
        --benchmark_out="$R/$p-$input-$round.json" >/dev/null
    done
  done
done

python3 bench/render_report.py "$R" "$D"

# End to end: whole processes taking turns, timed by bench/e2e.py (GNU time's
# wall clock counts hundredths of a second, as much as the difference).
echo
echo "End to end, 20 MB on standard input, medians of $REPS rounds:"
for input in prose-ascii prose-utf8; do
  python3 bench/e2e.py "$REPS" "$D/$input.txt" vorn-render="$B/vorn-render" md4c-html="$B/bench/md4c_html_cli"
done
