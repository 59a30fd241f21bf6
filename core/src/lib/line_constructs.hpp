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

// Tests `line` against the line constructs and hands the one that matches,
// if any, to `visitor`:
//   visitor.on_header(std::uint8_t level, std::string_view content)
//   visitor.on_link(VobjType::IMAGE or VIDEO, alt, url)
//   visitor.on_rule()
//   visitor.on_block(VobjType::CODEBLOCK, NOTE or WARNING, BlockText)
// A block moves `lines` past its terminator.
template <class Visitor>
void scan_line_construct(std::string_view text, std::string_view line, LineCursor& lines,
                         Visitor& visitor) {
  if (line.size() < 2) return;  // every marker is at least two bytes
  switch (line[0]) {
    case '#': {
      std::size_t level = 1;
      while (level < 4 && level < line.size() && line[level] == '#') ++level;
      if (level <= 3 && level < line.size() && line[level] == ' ') {
        visitor.on_header(static_cast<std::uint8_t>(level), line.substr(level + 1));
      }
      return;
    }
    case '!':
    case '?':
      if (line[1] == '[') {
        const LinkParts link = read_link(line, 2);
        visitor.on_link(line[0] == '!' ? VobjType::IMAGE : VobjType::VIDEO, link.alt, link.url);
      } else if (line == warning_fence) {
        visitor.on_block(VobjType::WARNING, take_block(text, lines, warning_fence));
      }
      return;
    case '_':
      if (line == "___") visitor.on_rule();
      return;
    case '`':
      if (line.starts_with(code_fence)) {
        visitor.on_block(VobjType::CODEBLOCK, take_block(text, lines, code_fence));
      }
      return;
    case ':':
      if (line == note_fence) visitor.on_block(VobjType::NOTE, take_block(text, lines, note_fence));
      return;
    default:
      return;
  }
}

}  // namespace vorn
