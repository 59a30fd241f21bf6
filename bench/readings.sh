#!/usr/bin/env bash
# The display reading against the exact one in the renderers, counted in
# instructions (callgrind), on the first 4 MB of each input: a figure that the
# machine's noise does not move. Needs valgrind.
#
#   bench/readings.sh [BUILD_DIR]      (default out-bench, built by bench/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-out-bench}
cmake --build "$B" --target render_once make_dense >/dev/null
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
for c in prose-ascii prose-utf8; do (xz -dc "../shared/corpus/$c.txt.xz" || true) | head -c 4000000 > "$D/$c"; done
"$B/bench/make_dense" 4 > "$D/markup-dense"
count() {  # file format reading: instructions
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$B/bench/render_once" "$@" 2>&1 |
    awk '/refs:/ { gsub(",", "", $4); print $4 }'
}
# The display reading renders what the exact one swallows into a span (the
# rest of a line after "a:b", after an unclosed "[alt"): the output sizes say
# how much more there is to write.
printf '%-14s %-5s %13s %13s %7s %10s %10s\n' input format exact display ratio out-exact out-display
for input in prose-ascii prose-utf8 markup-dense; do
  base=$(count "$D/$input" html none)
  for format in html json text; do
    e=$(( $(count "$D/$input" $format exact) - base ))
    d=$(( $(count "$D/$input" $format display) - base ))
    oe=$("$B/bench/render_once" "$D/$input" $format exact)
    od=$("$B/bench/render_once" "$D/$input" $format display)
    awk -v i="$input" -v f="$format" -v e="$e" -v d="$d" -v oe="$oe" -v od="$od" \
      'BEGIN { printf "%-14s %-5s %13d %13d %7.3f %10d %10d\n", i, f, e, d, d / e, oe, od }'
  done
done
