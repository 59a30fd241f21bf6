/*
 * Supplies the texts to benchmark: files read from disk and documents generated from fixed seeds.
 * Each generator draws from tables of markup pieces and appends line after line until the wanted
 * size is reached, so equal sizes give equal documents. The order of the draws is part of the
 * result: one more draw, or a new table entry, changes the text that follows. load_inputs puts the
 * files first and then the generated documents that the environment asks for, and messages cuts a
 * text into short views.
 */
#include "inputs.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vorn::bench {

namespace {

// The generators' deterministic random numbers (xorshift64).
struct XorShift {
  // Must not start at 0: shifts and xors of 0 give 0 for ever.
  std::uint64_t state;
  // Returns the new state itself. From state 1 the steps give 8193, 8257 and then 1082269761.
  std::uint64_t operator()() noexcept {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace

std::string markup_dense(std::size_t size) {
  static const char* const pieces[] = {
      "plain words ", "*italic* ", "**bold** ", "***both*** ", "~~gone~~ ", "__under__ ",
      "`code` ", ":smile: ", "[link](https://example.org/a) ", "\\*escaped\\* ", "é中😀 ",
      "a:b ", "*unclosed ", "[alt without end ",
  };
  static const char* const lines[] = {
      "# A header\n", "## Sub *header*\n", "![image](img.png)\n", "?[video](v.webm)\n",
      "___\n", "```\ncode line\nmore code\n```\n", ":::\nnote text\n:::\n", "!!!\nwarning\n!!!\n",
  };
  std::string out;
  // The length is tested only between lines, so the text can pass `size`. The longest line is 8
  // links of 30 bytes and a line feed, 241 bytes, so the extra 256 keep the string from growing
  // again.
  out.reserve(size + 256);
  XorShift next{0x9E3779B97F4A7C15ull};
  while (out.size() < size) {
    if (next() % 6 == 0) {
      out += lines[next() % std::size(lines)];
      continue;
    }
    // 3 to 8 pieces on a line.
    const int n = 3 + static_cast<int>(next() % 6);
    for (int i = 0; i < n; ++i) out += pieces[next() % std::size(pieces)];
    out += '\n';
  }
  return out;
}

std::string markup_long_spans(std::size_t size) {
  // Characters one by one: escapes, multi-byte characters, short words.
  static const char* const pieces[] = {
      "ab ", "\\*", "\\_", "\\\\", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "x", ", ", "*i* ",
  };
  // Spans left open: each runs to the end of its line as one object.
  static const char* const openers[] = {"**", "`", "~~", "__", "*", ":", "["};
  static const char* const filler =
      "the rest of the line runs on \xC3\xA9 \xE4\xB8\xAD \\* with escapes \xF0\x9F\x98\x80 kept in it, "
      "and on, past a \\` or two, to where the line ends ";
  static const char* const blocks[] = {":::\nshort note\n:::\n", "```\nx = 1\n```\n", "!!!\nw\n!!!\n"};
  std::string out;
  out.reserve(size + 256);
  XorShift next{0x2545F4914F6CDD1Dull};
  const std::string_view fill(filler);
  while (out.size() < size) {
    if (next() % 16 == 0) {
      out += blocks[next() % std::size(blocks)];
      continue;
    }
    for (int i = 2 + static_cast<int>(next() % 8); i > 0; --i) out += pieces[next() % std::size(pieces)];
    // Three lines in four, on average, end in an open span; the others stop after their short
    // pieces.
    if (next() % 4 != 0) {
      out += openers[next() % std::size(openers)];
      // The filler is 118 bytes, so the cut starts between 40 and 117. A cut at 53 would split the
      // four-byte character at 52 to 55 and moves on to 56; vorn rejects input that is not valid
      // UTF-8. The filler ends in a space, so the loop stops inside it.
      std::size_t cut = 40 + next() % (fill.size() - 40);
      while ((static_cast<unsigned char>(fill[cut]) & 0xC0) == 0x80) ++cut;  // whole characters
      out += fill.substr(0, cut);
    }
    out += '\n';
  }
  return out;
}

std::string markup_mixed(std::size_t size) {
  // Every construct on short lines, few plain characters between them: most
  // objects are links, images, emoji, spans and code, with a character of
  // each UTF-8 width, escapes, and CR LF on some lines.
  static const char* const pieces[] = {
      "[a link to the docs](https://example.org/docs/page?q=1)", "[x](https://x.org)", ":smile:", ":+1:",
      "`some code`", "`x`", "*in italics*", "**bold words**", "~~struck out~~", "__under__", "\\*",
      "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", " ",
  };
  // No final line feed here, unlike the table in markup_dense: the line ending is drawn below. The
  // breaks inside a block stay plain LF.
  static const char* const lines[] = {
      "# Header", "![an image](https://example.org/i.png)", "?[a video](https://example.org/v.webm)",
      "___", "```\nint x = 1;\n```", ":::\na note\n:::", "!!!\na warning\n!!!",
  };
  std::string out;
  out.reserve(size + 256);
  XorShift next{0xD1B54A32D192ED03ull};
  while (out.size() < size) {
    if (next() % 5 == 0) {
      out += lines[next() % std::size(lines)];
    } else {
      for (int i = 1 + static_cast<int>(next() % 4); i > 0; --i) out += pieces[next() % std::size(pieces)];
    }
    out += next() % 3 == 0 ? "\r\n" : "\n";
  }
  return out;
}

// Binary mode keeps CR LF as it is. An empty file and an unreadable one look the same to the
// caller.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<Input> load_inputs() {
  std::vector<Input> inputs;
  auto add_file = [&](const std::string& path) {
    std::string text = read_file(path);
    // A missing or empty file is skipped without a message, as is an empty path between two
    // colons.
    if (text.empty()) return;
    const std::size_t slash = path.find_last_of('/');
    inputs.push_back({slash == std::string::npos ? path : path.substr(slash + 1), std::move(text)});
  };
  // The list replaces the two corpora only; the generated documents below are added either way.
  if (const char* list = std::getenv("VORN_BENCH_INPUTS")) {
    std::stringstream s(list);
    std::string path;
    while (std::getline(s, path, ':')) add_file(path);
  } else {
    const char* dir = std::getenv("VORN_BENCH_DATA_DIR");
    // The environment variable, read at run time, wins over the macro of the same name, which is
    // fixed at build time.
    const std::string base = dir ? dir : VORN_BENCH_DATA_DIR;
    add_file(base + "/prose-ascii.txt");
    add_file(base + "/prose-utf8.txt");
  }
  const char* mb = std::getenv("VORN_BENCH_DENSE_MB");
  // A megabyte is 1e6 bytes here, so "0.5" gives 500000. atof turns text that is no number into 0,
  // which leaves the document out, as a negative value does.
  const double megabytes = mb ? std::atof(mb) : 8.0;
  if (megabytes > 0) {
    inputs.push_back({"markup-dense", markup_dense(static_cast<std::size_t>(megabytes * 1e6))});
  }
  const char* mixed_mb = std::getenv("VORN_BENCH_MIXED_MB");
  const double mixed_megabytes = mixed_mb ? std::atof(mixed_mb) : 0.0;
  if (mixed_megabytes > 0) {
    inputs.push_back({"markup-mixed", markup_mixed(static_cast<std::size_t>(mixed_megabytes * 1e6))});
  }
  const char* long_mb = std::getenv("VORN_BENCH_LONGSPAN_MB");
  const double long_megabytes = long_mb ? std::atof(long_mb) : 0.0;
  if (long_megabytes > 0) {
    inputs.push_back({"markup-longspan", markup_long_spans(static_cast<std::size_t>(long_megabytes * 1e6))});
  }
  return inputs;
}

// The views cover `text` without gaps, each keeping its closing space or line feed, and are valid
// only as long as the text is. With size 2, "ab cd ef" gives "ab ", "cd " and "ef". Even with size
// 0 each step takes at least one byte, so the loop ends.
std::vector<std::string_view> messages(std::string_view text, std::size_t size) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at + size;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    end = end < text.size() ? end + 1 : text.size();
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace vorn::bench
