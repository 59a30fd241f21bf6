#!/usr/bin/env bash
# Builds the npm package from the C++ sources with Debian's emscripten:
# dist/vorn.js (an ES module with the WebAssembly inside it, minified), dist/vorn.cjs
# (the same for require), their types dist/vorn.d.ts and dist/vorn.d.cts,
# and dist/style.css, the stylesheet for the HTML.
#
#   js/build.sh        (scripts/install-deps installs emscripten)
set -euo pipefail
cd "$(dirname "$0")"
root=..
build=build
mkdir -p "$build/include/vorn/core" dist
# The parser's headers where <vorn/vorn.hpp> finds them, as installed.
cp "$root"/core/src/lib/*.hpp "$build/include/vorn/core/"
# emscripten finds its acorn among Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

sources=(
  "$root"/core/src/lib/byte_classes_avx2.cpp "$root"/core/src/lib/byte_classes_avx512.cpp "$root"/core/src/lib/span_reader.cpp "$root"/core/src/lib/utf8.cpp "$root"/core/src/lib/utf8_simd.cpp
  "$root"/render/check.cpp "$root"/render/emoji_table.cpp "$root"/render/html.cpp "$root"/render/json.cpp
  "$root"/render/render.cpp "$root"/render/stream.cpp "$root"/render/stylesheet.cpp "$root"/render/text.cpp "$root"/render/url.cpp
  src/vorn_wasm.cpp src/stream_wasm.cpp src/outline_wasm.cpp)
# A module of its own (no JavaScript glue): the wrapper instantiates it.
# emmalloc: a page loads every byte of the module, and dlmalloc's code is
# twice as large for no speed the renderers notice (they allocate a few
# blocks a call).
em++ -std=c++20 -O3 -flto -fno-exceptions -fno-rtti -mbulk-memory -msimd128 -msse2 -DNDEBUG \
  -I"$root/include" -I"$build/include" -I"$root/render" \
  -sSTANDALONE_WASM --no-entry -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sINITIAL_MEMORY=2MB \
  -sTOTAL_STACK=262144 -sMALLOC=emmalloc \
  -sEXPORTED_FUNCTIONS=_vjs_alloc,_vjs_free,_vjs_render,_vjs_check,_vjs_outline,_vjs_emoji_table,_vjs_free_result,_vjs_heap_in_use,_vjs_stream_new,_vjs_stream_room,_vjs_stream_push,_vjs_stream_finish,_vjs_stream_free \
  ${VORN_EMFLAGS:-} "${sources[@]}" -o "$build/vorn.wasm"
node tools/pack.mjs "$build/vorn.wasm" src/api.js package.json src/vorn.js dist/vorn.js src/vorn.cjs dist/vorn.cjs
cp src/vorn.d.ts dist/vorn.d.ts
cp src/vorn.d.ts dist/vorn.d.cts  # the same declarations, read as CommonJS
cp "$root"/render/style.css dist/style.css  # the stylesheet for the HTML, as import 'vorn/style.css'

cp "$root/LICENSE" "$root/CHANGELOG.md" .
