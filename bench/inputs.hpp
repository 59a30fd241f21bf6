// Benchmark inputs: the real-text corpora, unpacked into the build directory,
// and a generated markup-dense document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::bench {

struct Input {
  std::string name;
  std::string text;
};

// A deterministic document of `size` bytes (cut at a line end) in which
// nearly every line holds several constructs.
std::string markup_dense(std::size_t size);

// `text` cut into messages of about `size` bytes, as a chat service sees it:
// each ends at a space or line feed at or after `size` bytes (so no character
// is split), or at the end.
std::vector<std::string_view> messages(std::string_view text, std::size_t size = 120);

// A deterministic document of about `size` bytes whose objects are long on
// average (about 8 bytes each): lines of escapes, multi-byte characters and
// short words that mostly end in a span left open to the end of the line, and
// now and then a short closed block.
std::string markup_long_spans(std::size_t size);

// About `size` bytes of mixed markup: every construct on short lines (links,
// images, videos, emoji, inline code, spans, headers, blocks, escapes, a
// character of each UTF-8 width, CR LF), about 8 bytes an object.
std::string markup_mixed(std::size_t size);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

// The inputs named by VORN_BENCH_INPUTS (colon-separated paths), or the
// corpora in VORN_BENCH_DATA_DIR, plus the dense document of
// VORN_BENCH_DENSE_MB megabytes (8 by default) and the long-span one of
// VORN_BENCH_LONGSPAN_MB megabytes (none by default).
std::vector<Input> load_inputs();

}  // namespace vorn::bench
