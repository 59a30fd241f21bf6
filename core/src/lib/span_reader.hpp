// Reading delimited spans and characters inside one line.
//
// Every delimiter is a run of one ASCII byte ("*", "**", "***", "~~", "__",
// "`", ":", "]", ")"), and no byte of a multi-byte UTF-8 character is ASCII,
// so spans can be found by looking at bytes: a character position and the
// byte offset of that character mark the same place. The scanner works on
// byte offsets throughout and never has to count characters.
#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Whether the run of `count` delimiters that closes the span starts at `at`.
  auto closes_at = [&](std::size_t at) {
    if (n - at < count) return false;
    std::size_t i = 1;
    while (i < count && s[at + i] == delim) ++i;
    return i == count;
  };
#if defined(__SSE2__)
  if (n >= 16) {
    // Only a backslash or the delimiter matters: sixteen bytes at a time,
    // each of those in a block taken from its bit, so that long spans with
    // escapes in them (often left open to the end of their line) are read
    // without a byte-by-byte step. The last block ends at the line's end,
    // overlapping the one before it, so no read leaves the line.
    const __m128i want_delim = _mm_set1_epi8(delim);
    const __m128i want_backslash = _mm_set1_epi8('\\');
    while (k < n) {
      const std::size_t base = n - k >= 16 ? k : n - 16;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + base));
      auto hits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(v, want_delim), _mm_cmpeq_epi8(v, want_backslash))));
      hits &= 0xFFFFu << (k - base);  // bytes before k are read already
      std::size_t next = base + 16;
      while (hits != 0) {
        const auto bit = static_cast<unsigned>(std::countr_zero(hits));
        const std::size_t at = base + bit;
        if (s[at] == '\\') {
          // The escaped character may be several bytes long; its trailing
          // bytes are never a backslash or a delimiter, so passing over its
          // first byte is enough.
          hits &= ~(3u << bit);
          if (bit == 15) next = base + 17;
          continue;
        }
        if (closes_at(at)) return at;
        hits &= hits - 1;
      }
      k = next;
    }
    return n;
  }
#endif
  while (k < n) {
    while (k < n && s[k] != delim && s[k] != '\\') ++k;
    if (k >= n) break;
    if (s[k] == '\\') {
      k += 2;
      continue;
    }
    if (closes_at(k)) return k;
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
