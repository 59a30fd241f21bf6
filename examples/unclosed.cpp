// unclosed: reports the spans and links that are never closed, with line and
// column, the way a linter or an editor would. Reads a document on standard
// input; exits 1 when it found any.
//
//   unclosed < notes.vorn
//   3:7: unclosed BOLD (runs to the end of the line)

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vorn/vorn.hpp>

namespace {

// Only spans and links matter; every other object is ignored.
struct Checker : vorn::IgnoreObjects {
  std::string_view text;
  std::size_t line = 1;         // line number of the visited line
  std::size_t line_start = 0;   // its byte offset
  std::size_t block_end = 0;   // where the block on the visited line ends
  bool markup_line = false;     // the visited line is a rule, image, video or block
  int found = 0;

  void report(vorn::VobjType type, vorn::Range r) {
    // Columns count characters, not bytes: skip UTF-8 continuation bytes.
    std::size_t column = 1;
    for (std::size_t i = line_start; i < r.begin; ++i) {
      column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    const std::string_view name = vorn::vobj_type_name(type);
    std::printf("%zu:%zu: unclosed %.*s (runs to the end of the line)\n", line, column,
                static_cast<int>(name.size()), name.data());
    ++found;
  }
  void on_text(vorn::VobjType type, std::string_view t, vorn::Range r) {
    if (!markup_line && !vorn::span_closed(type, t, r)) report(type, r);
  }
  void on_link(vorn::VobjType type, std::string_view alt, std::string_view url, vorn::Range r) {
    if (type != vorn::VobjType::URL) {
      markup_line = true;  // an image or video line
    } else if (!markup_line && !vorn::link_closed(alt, url, r)) {
      report(type, r);
    }
  }
  // The markers of a rule or a block's opening line ("___", "```", ":::")
  // also scan as spans; they are not what a writer left open.
  void on_rule(vorn::Range) { markup_line = true; }
  void on_block(vorn::VobjType, vorn::BlockText, vorn::Range r) {
    markup_line = true;
    block_end = r.end;
  }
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
    markup_line = false;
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
  vorn::scan(text, checker);
  return checker.found > 0 ? 1 : 0;
}
