// What the renderers share: reading the scan's objects back into lines.
//
// A visited line yields at most one line construct, the inline objects of
// the whole line, and its NL. A line with a construct renders as that
// construct, and its inline objects are not rendered, but for a header,
// whose content renders from the inline objects after its marker. Every
// other line is a text line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "emoji.hpp"

namespace vorn::render_detail {

enum class LineKind : std::uint8_t {
  fresh,      // nothing seen of the line yet
  text,       // a text line with at least one inline object
  header,     // a header: inline objects from `content_begin` on are its content
  construct,  // any other construct: its inline objects are not rendered
};

struct LineState {
  LineKind kind = LineKind::fresh;
  std::size_t content_begin = 0;

  void header(std::uint8_t level, Range r) noexcept {
    kind = LineKind::header;
    content_begin = r.begin + level + 1u;
  }
  // How many bytes at the front of the inline object at `r` are not
  // rendered: none on a text line (the first object makes the line one),
  // those of the marker on a header's line (only a run of plain characters
  // can hold part of it), all of them on any other construct's line.
  std::size_t hidden(Range r) noexcept {
    switch (kind) {
      case LineKind::fresh:
        kind = LineKind::text;
        return 0;
      case LineKind::text:
        return 0;
      case LineKind::header:
        return r.begin >= content_begin ? 0 : std::min(content_begin - r.begin, r.size());
      default:
        return r.size();
    }
  }
};

// An emoji span as its emoji when the name is known and closed by its colon;
// otherwise an empty view, and the span stands for its own source text.
inline std::string_view emoji_of(std::string_view name, Range r) noexcept {
  if (!span_closed(VobjType::EMOJI, name, r)) return {};
  return find_emoji(name);
}

// The line that starts at byte `at` of `text`, without its line break, read
// as the scan reads lines.
inline std::string_view line_at(std::string_view text, std::size_t at) noexcept {
  LineCursor lines(text.substr(at));
  std::string_view line;
  lines.next(line);
  return line;
}

// The word that names a code block's language: right after the fence, up to
// the first blank or the end of the line, made only of A-Z a-z 0-9 _ + - . #.
inline std::string_view code_language(std::string_view opening_line) {
  const std::string_view rest = opening_line.substr(code_fence.size());
  std::size_t n = 0;
  while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t') {
    const char c = rest[n];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '+' || c == '-' || c == '.' || c == '#';
    if (!ok) return {};
    ++n;
  }
  return rest.substr(0, n);
}

// The reading the options ask for.
inline Reading reading_of(const RenderOptions& options) noexcept {
  return options.exact ? Reading::exact : Reading::display;
}

// Whether an object's URL is an address, as an inline link's is in the
// display reading: "\(", "\)" and "\\" in a bracketed one stand for "(",
// ")" and "\", and a bare "www." one means "https://" before it. An image or
// video line's URL, and any in the exact reading, stands as written.
constexpr bool is_address(VobjType type, Reading reading) noexcept {
  return type == VobjType::URL && reading == Reading::display;
}

// Calls `sink(piece)` with the pieces of the URL that a link stands for.
template <class Sink>
void for_each_url_piece(std::string_view alt, std::string_view url, bool address, Sink&& sink) {
  if (address) return for_each_link_url_piece(alt, url, sink);
  if (!url.empty()) sink(url);
}

// Whether a span's text or a link's alt shows with its escapes read (their
// backslashes dropped): in the display reading, but for inline code, which
// keeps its text byte for byte, emoji names, and the alt of a bare address,
// which is the address as written.
constexpr bool shows_escapes_read(VobjType type, Reading reading) noexcept {
  return reading == Reading::display && type != VobjType::INLINECODE && type != VobjType::EMOJI;
}

// Calls `sink(piece)` with the pieces of the text that `text` shows. Inlined:
// in the exact reading it is one call of `sink`.
template <class Sink>
VORN_INLINE_HOT inline void for_each_shown_piece(std::string_view text, bool escapes_read,
                                                 Sink&& sink) {
  if (escapes_read) return for_each_text_piece(text, sink);
  if (!text.empty()) sink(text);
}

// The same for a link's alt.
template <class Sink>
void for_each_alt_piece(VobjType type, std::string_view alt, std::string_view url,
                        Reading reading, Sink&& sink) {
  const bool escapes_read = type == VobjType::URL && reading == Reading::display &&
                            !is_bare_address(alt, url);
  for_each_shown_piece(alt, escapes_read, sink);
}

}  // namespace vorn::render_detail
