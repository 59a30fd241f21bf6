// The plain text of inline objects: what a reader sees without markup. The
// text format writes it as it is; a page title writes it escaped.
#pragma once

#include <string_view>
#include <vorn/vorn.hpp>

#include "line_state.hpp"

namespace vorn::render_detail {

// Calls `put(piece)` with the text of each inline object: a character, a
// span's text, an emoji (or the source text of a name that is not one), a
// link's alt (its URL when the alt is empty).
template <class Put>
struct PlainInline {
  std::string_view text;  // the document, for the source text of emoji
  Put put;
  Reading reading;  // in the display reading, texts and addresses have escapes

  void on_char(std::string_view ch, Range) { put(ch); }
  void on_text(VobjType type, std::string_view t, Range r) {
    if (type != VobjType::EMOJI) return for_each_shown_piece(t, shows_escapes_read(type, reading), put);
    const std::string_view emoji = emoji_of(t, r);
    put(emoji.empty() ? text.substr(r.begin, r.size()) : emoji);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) {
    if (!alt.empty()) return for_each_alt_piece(type, alt, url, reading, put);
    for_each_url_piece(alt, url, is_address(type, reading), put);
  }
};

}  // namespace vorn::render_detail
