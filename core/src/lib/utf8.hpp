// UTF-8 helpers shared by the scanner, the C interface and the driver.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

// Length in bytes of the character whose first byte is `lead`. A byte that
// cannot start a character counts as one, so a scan over ill-formed text
// still moves forward and never leaves the text.
constexpr std::size_t utf8_char_length(unsigned char lead) noexcept {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// Bytes of the character starting at byte `pos` of `s`, cut at the end of
// `s`. `pos` must be less than `s.size()`.
constexpr std::size_t char_length_at(std::string_view s, std::size_t pos) noexcept {
  std::size_t n = utf8_char_length(static_cast<unsigned char>(s[pos]));
  std::size_t left = s.size() - pos;
  return n < left ? n : left;
}

// Byte offset of the first ill-formed sequence in `s` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF, no cut-off sequence), or
// `std::string_view::npos` when all of `s` is well-formed. NUL is well-formed.
std::size_t utf8_first_invalid(std::string_view s) noexcept;

// The same, one character at a time: what the vector reading must agree with.
std::size_t utf8_first_invalid_bytewise(std::string_view s) noexcept;

// Byte offset of the first byte that makes `text` unfit for parsing: the
// start of an ill-formed UTF-8 sequence or a NUL byte, whichever comes first;
// `std::string_view::npos` when there is none. The tool, the renderers and
// the bindings all reject input by this one rule.
std::size_t find_invalid(std::string_view text) noexcept;

}  // namespace vorn
