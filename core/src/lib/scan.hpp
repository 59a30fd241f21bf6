// The zero-copy pass over a document: every object is handed to a visitor
// as views into the text, in document order, without building anything.
// `parse` and the C interface are built on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "inline_scanner.hpp"
#include "line_constructs.hpp"
#include "lines.hpp"

namespace vorn {

// The most objects `text` can yield: every inline object consumes at least
// one byte of its line, and a line adds at most a construct and its NL.
inline std::size_t max_objects(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  return text.size() + 2 * lines;
}

namespace detail {

template <class Visitor>
void scan_lines(std::string_view text, ByteClasses* classes, Visitor& visitor) {
  LineCursor lines(text);
  std::string_view line;
  while (classes != nullptr ? lines.next(line, *classes) : lines.next(line)) {
    scan_line_construct(text, line, lines, visitor);
    scan_inline(line, static_cast<std::size_t>(line.data() - text.data()), classes, visitor);
    visitor.on_newline();
  }
}

}  // namespace detail

// A visitor has these members (none may throw through the pass unless its
// caller expects it):
//   void on_char(std::string_view ch);                            CHAR
//   void on_text(VobjType type, std::string_view text);           the spans
//   void on_link(VobjType type, std::string_view alt, std::string_view url);
//                                                                  URL, IMAGE, VIDEO
//   void on_header(std::uint8_t level, std::string_view content); HEADER
//   void on_block(VobjType type, BlockText text);                 CODEBLOCK, NOTE, WARNING
//   void on_rule();                                               HR
//   void on_newline();                                            NL
// Every view points into `text` (a block's text may need its pieces joined,
// see BlockText), so it lives as long as `text` does.
//
// Each visited line yields at most one line construct, then the objects of
// its whole text, markers included, then one newline. Lines that a block
// consumes are not visited.
template <class Visitor>
void scan(std::string_view text, Visitor& visitor) {
  if constexpr (detail::vector_masks) {
    ByteClasses classes(text);
    detail::scan_lines(text, &classes, visitor);
  } else {
    detail::scan_lines(text, nullptr, visitor);
  }
}

// The same pass with every character read from its lead byte, no masks:
// the plain reading that `scan` must agree with, for tests.
template <class Visitor>
void scan_bytewise(std::string_view text, Visitor& visitor) {
  detail::scan_lines(text, nullptr, visitor);
}

}  // namespace vorn

namespace vorn {

// Counts the objects of a text without building any.
struct ObjectCounter {
  std::size_t count = 0;
  void on_char(std::string_view) noexcept { ++count; }
  void on_text(VobjType, std::string_view) noexcept { ++count; }
  void on_link(VobjType, std::string_view, std::string_view) noexcept { ++count; }
  void on_header(std::uint8_t, std::string_view) noexcept { ++count; }
  void on_block(VobjType, BlockText) noexcept { ++count; }
  void on_rule() noexcept { ++count; }
  void on_newline() noexcept { ++count; }
};

inline std::size_t count_objects(std::string_view text) noexcept {
  ObjectCounter counter;
  scan(text, counter);
  return counter.count;
}

}  // namespace vorn
