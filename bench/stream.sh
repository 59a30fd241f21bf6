#!/usr/bin/env bash
# The stream renderer's figures: streamed against one-shot in C++ (4-byte and
# 64 KiB pieces, the ratio of medians of paths run in one process each
# round), time per byte at 1 MB and 64 MB, vorn-render against md4c's HTML
# renderer end to end with peak memory, and vorn-render's peak memory on
# 1 GB from a pipe.
#
#   bench/stream.sh [BUILD_DIR] [ROUNDS]      (defaults: out-bench, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-out-bench}
R=${2:-7}

cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$B" >/dev/null
D="$B/bench-data"
"$B/bench/make_dense" 8 > "$D/markup-dense-8.txt"

echo "== C++: streamed over one-shot (render_html), ratio of medians"
for input in prose-ascii prose-utf8 markup-dense-8; do
  for path in stream_html_4 stream_html_64k; do
    python3 bench/paths.py "$B/bench/vorn_bench" "$D/$input.txt" "$path" render_html "$R"
  done
done

echo "== C++: time per byte in 4-byte pieces, 1 MB and 64 MB of dense markup"
"$B/bench/make_dense" 1 > "$D/markup-dense-1.txt"
"$B/bench/make_dense" 64 > "$D/markup-dense-64.txt"
for input in markup-dense-1 markup-dense-64; do
  VORN_BENCH_INPUTS="$D/$input.txt" VORN_BENCH_DENSE_MB=0 "$B/bench/vorn_bench" \
    --benchmark_filter='^stream_html_4/' --benchmark_repetitions="$R" --benchmark_report_aggregates_only=true \
    2>/dev/null | grep median
done

echo "== vorn-render against md4c, whole processes, 20 MB on standard input"
for input in prose-ascii prose-utf8; do
  python3 bench/e2e.py "$R" "$D/$input.txt" vorn-render="$B/vorn-render" md4c-html="$B/bench/md4c_html_cli"
done

echo "== vorn-render's peak memory on 1 GB from a pipe"
for i in $(seq 52); do cat "$D/prose-utf8.txt"; done |
  /usr/bin/time -f "1 GB through a pipe: %e s, peak %M KB" "$B/vorn-render" > /dev/null
