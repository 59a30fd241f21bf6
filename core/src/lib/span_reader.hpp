// Reading delimited spans and characters inside one line.
//
// Every delimiter is a run of one ASCII byte ("*", "**", "***", "~~", "__",
// "`", ":", "]", ")"), and no byte of a multi-byte UTF-8 character is ASCII,
// so spans can be found by looking at bytes: a character position and the
// byte offset of that character mark the same place. The scanner works on
// byte offsets throughout and never has to count characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Byte offset where the span that starts at byte `start` of `line` ends: the
// first run of `count` bytes equal to `delim` that does not begin on a
// character passed over as escaped (a backslash and the character after it
// are passed over together), or `line.size()` when there is none. The span's
// content is `line.substr(start, result - start)`.
inline std::size_t span_end(std::string_view line, std::size_t start, char delim,
                            std::size_t count) noexcept {
  const char* s = line.data();
  const std::size_t n = line.size();
  std::size_t k = start;
  while (k < n) {
    const char c = s[k];
    if (c == '\\') {
      // The escaped character may be several bytes long; its trailing bytes
      // are never a backslash or a delimiter, so stepping over its first
      // byte is enough.
      k += 2;
      continue;
    }
    if (c == delim && n - k >= count) {
      std::size_t i = 1;
      while (i < count && s[k + i] == delim) ++i;
      if (i == count) return k;
    }
    ++k;
  }
  return n;
}

// The character at character index `index` of `line`, or nothing when the
// line is shorter. Ill-formed bytes read as U+FFFD.
std::optional<char32_t> char_at(std::string_view line, std::size_t index) noexcept;

// The content of the span that starts at character index `start` of `line`
// and is closed by `delimiter` (a run of one ASCII character): the characters
// up to the first unescaped delimiter, or to the end of the line. Backslashes
// stay in the content.
std::string read_char_until_str(std::string_view line, std::size_t start,
                                std::string_view delimiter);

}  // namespace vorn
