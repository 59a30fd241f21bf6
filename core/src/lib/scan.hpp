// The zero-copy pass over a document: every object is handed to a visitor
// as views into the text, in document order, without building anything.
// `parse` and the C interface are built on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "inline_scanner.hpp"
#include "line_constructs.hpp"
#include "lines.hpp"

namespace vorn {

// The most objects `text` can yield, without reading it. Every inline object
// takes at least one byte of its line, and every line yields one NL, paid for
// by its line feed except on a last line without one. What the bytes do not
// pay for is the line construct: at most one a line, and only on a line of
// two bytes or more, so at most one for every three bytes of the text. A
// text made of "![" lines reaches the bound.
constexpr std::size_t max_objects(std::string_view text) noexcept {
  if (text.empty()) return 0;
  return text.size() + 1 + (text.size() + 1) / 3;
}

namespace detail {

// `document_start`: whether `text` starts the document, where the display
// reading drops a byte-order mark (a renderer fed in pieces says no for every
// piece after the first).
template <Reading reading, class Visitor>
void scan_lines_as(std::string_view text, ByteClasses* classes, Visitor& visitor,
                   bool document_start = true) {
  LineCursor lines(text);
  if (document_start)
    lines.skip(first_line_at(text, reading));  // positions still count a skipped mark
  // The display reading's link finder, one for the whole pass.
  std::conditional_t<reading == Reading::display, DisplayLinks, char> links{};
  std::string_view line;
  while (classes != nullptr ? lines.next(line, *classes) : lines.next(line)) {
    const auto at = static_cast<std::size_t>(line.data() - text.data());
    // The line break that ends this line: its carriage return, if the line
    // lost one, and its line feed; nothing after a last line without one.
    const Range line_break{at + line.size(), lines.position()};
    const std::size_t own = scan_line_construct(text, line, at, lines, visitor);
    if constexpr (reading == Reading::exact) {
      scan_inline_as<Reading::exact>(line, at, classes, visitor, nullptr);
    } else if (own < line.size()) {
      // No echo of a construct's markers: its line's own text alone.
      scan_inline_as<Reading::display>(line.substr(own), at + own, classes, visitor, &links);
    }
    visitor.on_newline(line_break);
  }
}

// The pass through the masks where the machine classifies bytes in vectors,
// byte by byte elsewhere.
template <Reading reading, class Visitor>
void scan_text(std::string_view text, bool well_formed, Visitor& visitor,
               bool document_start = true) {
  if constexpr (vector_masks) {
    // The display reading's markers include where bare addresses could start.
    ByteClasses classes(text, well_formed, reading == Reading::display);
    scan_lines_as<reading>(text, &classes, visitor, document_start);
  } else {
    scan_lines_as<reading>(text, nullptr, visitor, document_start);
  }
}

}  // namespace detail

// A visitor has these members (none may throw through the pass unless its
// caller expects it); the last argument of each is the object's source range:
//   void on_char(std::string_view ch, Range);                            CHAR
//   void on_text(VobjType type, std::string_view text, Range);           the spans
//   void on_link(VobjType type, std::string_view alt, std::string_view url, Range);
//                                                                         URL, IMAGE, VIDEO
//   void on_header(std::uint8_t level, std::string_view content, Range); HEADER
//   void on_block(VobjType type, BlockText text, Range);                 CODEBLOCK, NOTE, WARNING
//   void on_rule(Range);                                                 HR
//   void on_newline(Range);                                              NL
// Every view points into `text` (a block's text may need its pieces joined,
// see BlockText), so it lives as long as `text` does.
//
// Each visited line yields at most one line construct, then the objects of
// its whole text, markers included, then one newline. Lines that a block
// consumes are not visited.
template <class V>
concept ScanVisitor = requires(V& v, std::string_view s, VobjType t, std::uint8_t level,
                               BlockText block, Range r) {
  v.on_char(s, r);
  v.on_text(t, s, r);
  v.on_link(t, s, s, r);
  v.on_header(level, s, r);
  v.on_block(t, block, r);
  v.on_rule(r);
  v.on_newline(r);
};

// The exact reading, the language's own. A caller that never asks for the
// display reading compiles only this one: the two readings in one function
// would make the compiler inline less of either.
template <ScanVisitor Visitor>
void scan(std::string_view text, Visitor& visitor) {
  detail::scan_text<Reading::exact>(text, false, visitor);
}

// The reading given: exact, or display (see display_reading.hpp), which
// the renderers show.
template <ScanVisitor Visitor>
void scan(std::string_view text, Visitor& visitor, Reading reading) {
  if (reading == Reading::exact) return detail::scan_text<Reading::exact>(text, false, visitor);
  detail::scan_text<Reading::display>(text, false, visitor);
}

// The same pass over a text known to be well-formed UTF-8 (NUL bytes
// allowed), as find_invalid or utf8_first_invalid have checked it: the masks
// skip the work that finding ill-formed bytes takes. On ill-formed text the
// pass stays inside the text, but which bytes make up a plain character is
// not specified.
template <ScanVisitor Visitor>
void scan_valid(std::string_view text, Visitor& visitor) {
  detail::scan_text<Reading::exact>(text, true, visitor);
}

template <ScanVisitor Visitor>
void scan_valid(std::string_view text, Visitor& visitor, Reading reading) {
  if (reading == Reading::exact) return detail::scan_text<Reading::exact>(text, true, visitor);
  detail::scan_text<Reading::display>(text, true, visitor);
}

// The same pass with every character read from its lead byte, no masks:
// the plain reading that `scan` must agree with, for tests.
template <ScanVisitor Visitor>
void scan_bytewise(std::string_view text, Visitor& visitor, Reading reading = Reading::exact) {
  if (reading == Reading::exact)
    return detail::scan_lines_as<Reading::exact>(text, nullptr, visitor);
  detail::scan_lines_as<Reading::display>(text, nullptr, visitor);
}

}  // namespace vorn

namespace vorn {

// Counts the objects of a text without building any.
struct ObjectCounter {
  std::size_t count = 0;
  void on_char(std::string_view, Range) noexcept { ++count; }
  void on_text(VobjType, std::string_view, Range) noexcept { ++count; }
  void on_link(VobjType, std::string_view, std::string_view, Range) noexcept { ++count; }
  void on_header(std::uint8_t, std::string_view, Range) noexcept { ++count; }
  void on_block(VobjType, BlockText, Range) noexcept { ++count; }
  void on_rule(Range) noexcept { ++count; }
  void on_newline(Range) noexcept { ++count; }
};

// The same count, with plain characters taken in runs, each with its number
// of characters: no call per character.
struct RunCounter : ObjectCounter {
  void on_plain(std::string_view, Range, std::size_t chars) noexcept { count += chars; }
  void on_escaped_run(std::string_view, Range, std::size_t chars) noexcept { count += chars; }
};

inline std::size_t count_objects(std::string_view text) noexcept {
  RunCounter counter;
  scan(text, counter);
  return counter.count;
}

}  // namespace vorn
