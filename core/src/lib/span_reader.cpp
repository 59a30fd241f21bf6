/*
 * Both readers first walk the line from its start to turn a character index into a byte offset,
 * then decode that character or copy the span up to where span_end stops.
 */
#include "span_reader.hpp"

#include "utf8.hpp"

namespace vorn {

namespace {

// Byte offset of character index `index`, or line.size() past the end.
std::size_t byte_offset(std::string_view line, std::size_t index) noexcept {
  std::size_t pos = 0;
  while (index > 0 && pos < line.size()) {
    pos += char_length_at(line, pos);
    --index;
  }
  return pos;
}

}  // namespace

std::optional<char32_t> char_at(std::string_view line, std::size_t index) noexcept {
  const std::size_t pos = byte_offset(line, index);
  if (pos >= line.size()) return std::nullopt;
  const std::size_t len = char_length_at(line, pos);
  const auto* b = reinterpret_cast<const unsigned char*>(line.data() + pos);
  // Length 1 also covers a stray continuation byte and a lead byte cut off by the line's end.
  if (len == 1) return b[0] < 0x80 ? char32_t{b[0]} : char32_t{0xFFFD};
  // The mask keeps the lead's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and the loop makes it
  // 0xE9.
  char32_t cp = b[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((b[i] & 0xC0) != 0x80) return char32_t{0xFFFD};
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  return cp;
}

std::string read_char_until_str(std::string_view line, std::size_t start,
                                std::string_view delimiter) {
  const std::size_t from = byte_offset(line, start);
  if (delimiter.empty()) return std::string();  // an empty delimiter closes at once
  const std::size_t to = span_end(line, from, delimiter.front(), delimiter.size());
  return std::string(line.substr(from, to - from));
}

}  // namespace vorn
