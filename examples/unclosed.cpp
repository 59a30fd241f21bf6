// unclosed: reports the span openers that nothing closes on their line, with
// line and column, the way a linter or an editor would. Reads a document on
// standard input; exits 1 when it found any.
//
//   unclosed < notes.vorn
//   3:7: BOLD opener shows as written: nothing closes it on its line
//
// It walks the display reading, what a reader sees: there such an opener is
// shown as typed, which is what a writer who meant a span wants to hear of.
// A construct's line gives no echo of its markers, so "___" or "```" is no
// span left open, and "2 * 3" or "snake__case" opens nothing to report.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vorn/vorn.hpp>

namespace {

// Only openers matter; every other object is ignored.
struct Checker : vorn::IgnoreObjects {
  std::string_view text;
  std::size_t line = 1;        // line number of the visited line
  std::size_t line_start = 0;  // its byte offset
  std::size_t block_end = 0;   // where the block on the visited line ends
  int found = 0;

  // The scan tells of each opener that nothing closes on its line.
  void on_unclosed(vorn::VobjType type, vorn::Range r) {
    // Columns count characters, not bytes: skip UTF-8 continuation bytes.
    std::size_t column = 1;
    for (std::size_t i = line_start; i < r.begin; ++i) {
      column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    const std::string_view name = vorn::vobj_type_name(type);
    std::printf("%zu:%zu: %.*s opener shows as written: nothing closes it on its line\n", line,
                column, static_cast<int>(name.size()), name.data());
    ++found;
  }
  void on_block(vorn::VobjType, vorn::BlockText, vorn::Range r) { block_end = r.end; }
  void on_newline(vorn::Range r) {
    std::size_t next = r.end;
    ++line;
    if (block_end > next) {
      // A block's lines are never visited: count them from its range, which
      // runs through its terminator line; the next line follows that one.
      for (std::size_t i = next; i < block_end; ++i) line += text[i] == '\n';
      next = block_end;
      if (text.substr(next, 2) == "\r\n") next += 2;
      else if (text.substr(next, 1) == "\n") next += 1;
      ++line;
      block_end = 0;
    }
    line_start = next;
  }
};

}  // namespace

int main() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (const std::size_t bad = vorn::find_invalid(text); bad != std::string::npos) {
    std::fprintf(stderr, "unclosed: input is not valid UTF-8 (or holds a NUL) at byte %zu\n", bad);
    return 2;
  }
  Checker checker;
  checker.text = text;
  vorn::scan(text, checker, vorn::Reading::display);
  return checker.found > 0 ? 1 : 0;
}
