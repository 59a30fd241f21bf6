// Where an object came from in the text, and what its range tells about it.
#pragma once

#include <cstddef>
#include <string_view>

#include "vobj.hpp"

namespace vorn {

// The half-open byte range [begin, end) of the text that an object was read
// from. A character covers its bytes (and its backslash, when escaped); a
// span or link runs from its opener through its closer, or to the end of its
// line when it is not closed; a line construct covers its line without the
// line break, a block through its terminator line or to the end of the text;
// a newline covers the line break (a carriage return the line lost, and the
// line feed), and is empty after a last line without a line feed.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  constexpr std::size_t size() const noexcept { return end - begin; }
  friend constexpr bool operator==(const Range&, const Range&) = default;
};

// Bytes of the marker that opens and closes a span of `type` ("*", "**",
// "***", "~~", "__", backtick, ":"); 0 for types that are not spans.
constexpr std::size_t span_marker_length(VobjType type) noexcept {
  switch (type) {
    case VobjType::ITALIC:
    case VobjType::INLINECODE:
    case VobjType::EMOJI:
      return 1;
    case VobjType::BOLD:
    case VobjType::STRIKETHROUGH:
    case VobjType::UNDERLINE:
      return 2;
    case VobjType::EMPHASIS:
      return 3;
    default:
      return 0;
  }
}

// Whether a span (`on_text` of ITALIC to INLINECODE, or EMOJI) found its
// closing marker; an unclosed one ran to the end of its line.
constexpr bool span_closed(VobjType type, std::string_view text, Range range) noexcept {
  return range.size() == text.size() + 2 * span_marker_length(type);
}

// Whether an inline link was complete ("[" alt "]", one character passed
// over, url, ")"); an incomplete one ran to the end of its line.
constexpr bool link_closed(std::string_view alt, std::string_view url, Range range) noexcept {
  return range.size() == alt.size() + url.size() + 4;
}

}  // namespace vorn
