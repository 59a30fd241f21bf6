/*
 * Scans the text with a visitor that compares each reported range with the place the earlier ones
 * have reached. A line's construct and the progress of its inline objects are held as per-line
 * state until the newline callback checks them against each other and moves that state to the next
 * line. The first broken promise is kept as a message, which check_ranges returns after a last
 * look at how far the lines got.
 */
#include "range_check.hpp"

#include <optional>

#include "scan.hpp"

namespace vorn::test {
namespace {

struct RangeChecker {
  explicit RangeChecker(std::string_view t) : text(t) {}
  std::string_view text;
  std::string problem;
  std::size_t last_begin = 0;
  std::size_t line_start = 0;       // where the line being visited starts
  std::size_t inline_end = 0;       // where its inline objects have reached
  std::optional<Range> construct;   // its line construct, if any
  bool block = false;

  void fail(const std::string& what, Range r) {
    // The visitor goes on after a failure, and later mismatches may only follow from the first, so
    // that one is kept.
    if (problem.empty()) {
      problem = what + " at [" + std::to_string(r.begin) + "," + std::to_string(r.end) + ")";
    }
  }
  void any(Range r) {
    if (r.begin > r.end || r.end > text.size()) fail("range outside the text", r);
    // Equal starts are allowed, because a construct shares its start with the first inline object
    // of its line, as in HEADER 0-4, CHAR 0-1.
    if (r.begin < last_begin) fail("range out of document order", r);
    last_begin = r.begin;
  }
  void construct_at(Range r, bool is_block) {
    any(r);
    if (r.begin != line_start) fail("construct does not start its line", r);
    construct = r;
    block = is_block;
  }
  void inline_at(Range r) {
    any(r);
    if (r.begin != inline_end) fail("inline objects do not tile the line", r);
    if (r.end <= r.begin) fail("empty inline object", r);
    inline_end = r.end;
  }

  void on_char(std::string_view ch, Range r) {
    inline_at(r);
    const std::string_view bytes = text.substr(r.begin, r.size());
    if (!bytes.ends_with(ch)) fail("CHAR is not the end of its range", r);
    // An escaped star has a 2-byte range for a 1-byte character; the one extra byte must be a
    // leading backslash.
    if (r.size() != ch.size() && !(r.size() == ch.size() + 1 && bytes[0] == '\\')) {
      fail("CHAR range is neither the character nor its escape", r);
    }
  }
  void on_text(VobjType type, std::string_view t, Range r) {
    inline_at(r);
    const std::size_t marker = span_marker_length(type);
    // Compares addresses, not contents, so the span text has to be a view into the scanned text
    // itself.
    if (t.data() != text.data() + r.begin + marker) fail("span text is not after its opener", r);
    // Without a closer the range is just marker plus text: an unclosed bold b is 2 + 1 = 3 bytes.
    if (r.size() != t.size() + marker && !span_closed(type, t, r)) {
      fail("span range is neither closed nor to the end of the line", r);
    }
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    if (type != VobjType::URL) return construct_at(r, false);
    inline_at(r);
    if (!link_closed(alt, url, r) && r.size() < alt.size() + url.size() + 1) {
      fail("link range shorter than its texts", r);
    }
  }
  void on_header(std::uint8_t, std::string_view, Range r) { construct_at(r, false); }
  void on_block(VobjType, BlockText, Range r) { construct_at(r, true); }
  void on_rule(Range r) { construct_at(r, false); }
  void on_newline(Range r) {
    any(r);
    if (r.begin != inline_end) fail("NL does not follow the line's inline objects", r);
    const std::string_view brk = text.substr(r.begin, r.size());
    if (!(brk == "\n" || brk == "\r\n" || (brk.empty() && r.end == text.size()))) {
      fail("NL covers something other than a line break", r);
    }
    std::size_t next = r.end;
    if (construct) {
      if (!block && construct->end != r.begin) fail("construct does not cover its line", *construct);
      if (block) {
        if (construct->end < r.end) fail("block ends inside its opening line", *construct);
        // The break after a block gets no newline callback, so it is skipped here: a NOTE at 0-9
        // before a line feed puts the next line at 10.
        next = construct->end;
        if (text.substr(next).starts_with("\r\n")) next += 2;
        else if (text.substr(next).starts_with("\n")) next += 1;
      }
    }
    line_start = inline_end = next;
    construct.reset();
    block = false;
  }
};

}  // namespace

std::string check_ranges(std::string_view text) {
  RangeChecker checker(text);
  scan(text, checker);
  if (checker.problem.empty() && checker.line_start != text.size()) {
    checker.fail("lines and blocks do not cover the text", Range{checker.line_start, text.size()});
  }
  return checker.problem;
}

}  // namespace vorn::test
