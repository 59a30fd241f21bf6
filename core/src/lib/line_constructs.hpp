// Constructs that occupy a whole line, recognised by the raw bytes at the
// start of the line: headers, image and video lines, the rule, and the three
// blocks (fenced code, note, warning), which consume the lines up to their
// terminator.
#pragma once

#include <cstdint>
#include <string_view>

#include "inline_scanner.hpp"
#include "lines.hpp"
#include "vobj.hpp"

namespace vorn {

inline constexpr std::string_view code_fence = "```";
inline constexpr std::string_view note_fence = ":::";
inline constexpr std::string_view warning_fence = "!!!";

// Tests `line` (which starts at byte `at` of `text`) against the line
// constructs and hands the one that matches, if any, to `visitor`:
//   visitor.on_header(std::uint8_t level, std::string_view content, Range)
//   visitor.on_link(VobjType::IMAGE or VIDEO, alt, url, Range)
//   visitor.on_rule(Range)
//   visitor.on_block(VobjType::CODEBLOCK, NOTE or WARNING, BlockText, Range)
// A construct's range is its line without the line break; a block's runs on
// through its terminator line (again without the line break), or to the end
// of the text. A block moves `lines` past its terminator.
// Returns where the line's own text starts, the part that the display
// reading scans for inline objects: 0 without a construct, a header's
// content after its marker, the end of the line for any other construct.
template <class Visitor>
std::size_t scan_line_construct(std::string_view text, std::string_view line, std::size_t at,
                                LineCursor& lines, Visitor& visitor) {
  if (line.size() < 2) return 0;  // every marker is at least two bytes
  const Range whole{at, at + line.size()};
  auto block = [&](VobjType type, std::string_view terminator) {
    std::size_t end = 0;
    const BlockText content = take_block(text, lines, terminator, end);
    visitor.on_block(type, content, Range{at, end});
    return line.size();
  };
  switch (line[0]) {
    case '#': {
      std::size_t level = 1;
      while (level < 4 && level < line.size() && line[level] == '#') ++level;
      if (level <= 3 && level < line.size() && line[level] == ' ') {
        visitor.on_header(static_cast<std::uint8_t>(level), line.substr(level + 1), whole);
        return level + 1;
      }
      return 0;
    }
    case '!':
    case '?':
      if (line[1] == '[') {
        const LinkParts link = read_link(line, 2);
        visitor.on_link(line[0] == '!' ? VobjType::IMAGE : VobjType::VIDEO, link.alt, link.url,
                        whole);
        return line.size();
      }
      if (line == warning_fence) return block(VobjType::WARNING, warning_fence);
      return 0;
    case '_':
      if (line != "___") return 0;
      visitor.on_rule(whole);
      return line.size();
    case '`':
      return line.starts_with(code_fence) ? block(VobjType::CODEBLOCK, code_fence) : 0;
    case ':':
      return line == note_fence ? block(VobjType::NOTE, note_fence) : 0;
    default:
      return 0;
  }
}

namespace detail {
struct ConstructSeen {
  bool seen = false;
  bool block = false;
  VobjType block_type = VobjType::CODEBLOCK;
  void on_header(std::uint8_t, std::string_view, Range) noexcept { seen = true; }
  void on_link(VobjType, std::string_view, std::string_view, Range) noexcept { seen = true; }
  void on_rule(Range) noexcept { seen = true; }
  void on_block(VobjType type, BlockText, Range) noexcept {
    seen = block = true;
    block_type = type;
  }
};

inline ConstructSeen construct_of(std::string_view line) noexcept {
  ConstructSeen seen;
  LineCursor no_more_lines{std::string_view()};
  scan_line_construct(std::string_view(), line, 0, no_more_lines, seen);
  return seen;
}
}  // namespace detail

// Whether `line` is the line of a line construct. Looks at the line alone:
// a block's following lines are not read.
inline bool is_construct_line(std::string_view line) noexcept {
  return detail::construct_of(line).seen;
}

// The line that ends the block `line` opens ("```", ":::" or "!!!"), or an
// empty view when `line` opens no block.
inline std::string_view block_terminator(std::string_view line) noexcept {
  const detail::ConstructSeen seen = detail::construct_of(line);
  if (!seen.block) return {};
  return seen.block_type == VobjType::CODEBLOCK ? code_fence
         : seen.block_type == VobjType::NOTE    ? note_fence
                                                : warning_fence;
}

}  // namespace vorn
