#!/usr/bin/env bash
# The release's files install and run where there is no compiler: the wheel
# into a fresh virtual environment with no C or C++ compiler on PATH, the npm
# tarball into an empty folder with no emscripten (offline: it needs nothing
# else). Makes them first with scripts/release.
#
#   tests/release_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
B=$(realpath -m "${1:?build directory}")
"$root/scripts/release" "$B" > /dev/null
cd "$root"
version=$(sed -n 's/^version = "\(.*\)"$/\1/p' python/pyproject.toml)
wheel=$(ls dist/vorn-"$version"-*manylinux*.whl)

# A PATH that holds the interpreter and the basic tools, and no compiler.
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
for tool in sh env ls cat mkdir rm ln dirname basename uname node npm; do
  [ -n "$(command -v "$tool")" ] && ln -s "$(command -v "$tool")" "$bare/$tool"
done
python3 -m venv "$bare/venv"
for c in cc gcc g++ c++ clang clang++ em++ emcc; do
  if PATH="$bare/venv/bin:$bare" command -v "$c" > /dev/null; then echo "release test: $c is on the bare PATH" >&2; exit 1; fi
done
PATH="$bare/venv/bin:$bare" CC=false CXX=false "$bare/venv/bin/python" -m pip --disable-pip-version-check -q \
  install --no-index --only-binary :all: "$wheel"
out=$(PATH="$bare/venv/bin:$bare" "$bare/venv/bin/python" -c 'import vorn; print(vorn.render_html("# Hi *you*"), end="")')
[ "$out" = "<h1>Hi <em>you</em></h1>" ] || { echo "release test: the wheel rendered '$out'" >&2; exit 1; }

mkdir "$bare/app"
(cd "$bare/app" && echo '{"name":"app","private":true,"type":"module"}' > package.json &&
 PATH="$bare" npm install --offline --silent --no-audit --no-fund "$root/dist/vorn-$version.tgz")
out=$(cd "$bare/app" && PATH="$bare" node -e "import('vorn').then(v => process.stdout.write(v.renderHtml('# Hi *you*')))")
[ "$out" = "<h1>Hi <em>you</em></h1>" ] || { echo "release test: the npm tarball rendered '$out'" >&2; exit 1; }
echo "release: the wheel and the npm tarball install and run without a compiler"
