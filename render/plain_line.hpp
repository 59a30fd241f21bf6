// Whether a line is nothing but plain characters: no inline marker, not a
// construct's line, and in the display reading no bare "www." address (an
// "http://" one has a marker, its ":"). Most lines of prose are, and a stream hands such a
// line to its renderer as one run, without the scan that sets up masks and
// a line cursor for a text of one line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vorn/vorn.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::render_detail {

// Whether `line` could be a construct's line without a marker byte: a
// header, or "!!!" (every other construct starts with "`", ":", "_" or "!["
// / "?[").
inline bool may_be_unmarked_construct(std::string_view line) noexcept {
  return !line.empty() && (line[0] == '#' || line[0] == '!');
}

// Whether the "." at `dot` of `line` ends the "www." of a bare address.
inline bool ends_bare_www(std::string_view line, std::size_t dot) noexcept {
  return dot >= 3 && (line[dot - 1] | 0x20) == 'w' && (line[dot - 2] | 0x20) == 'w' &&
         (line[dot - 3] | 0x20) == 'w' && bare_address_end(line, dot - 3) != std::string_view::npos;
}

// The check a byte at a time: where there are no vectors, and the reference
// for the one with them.
template <Reading reading = Reading::exact>
inline bool is_plain_line_bytewise(std::string_view line, std::size_t& chars) noexcept {
  if (may_be_unmarked_construct(line)) return false;
  std::size_t continuations = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (detail::is_inline_marker(b)) return false;
    if (reading == Reading::display && b == '.' && ends_bare_www(line, i)) return false;
    continuations += (b & 0xC0) == 0x80;
  }
  chars = line.size() - continuations;
  return true;
}

// `line` without its line break. The bytes up to 15 past its end may be
// read (they are not looked at). Counts its characters into `chars`.
template <Reading reading = Reading::exact>
inline bool is_plain_line(std::string_view line, std::size_t& chars) noexcept {
#if defined(__SSE2__)
  if (may_be_unmarked_construct(line)) return false;
  const char* p = line.data();
  std::size_t left = line.size();
  std::size_t continuations = 0;
  const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0));
  while (left != 0) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The markers as the scan's masks find them.
    const __m128i marks = detail::inline_markers_in(v);
    const unsigned in_line = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    if ((static_cast<unsigned>(_mm_movemask_epi8(marks)) & in_line) != 0) return false;
    if constexpr (reading == Reading::display) {
      auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
      for (dots &= in_line; dots != 0; dots &= dots - 1) {
        const auto at = static_cast<std::size_t>(p - line.data()) +
                        static_cast<std::size_t>(std::countr_zero(dots));
        if (ends_bare_www(line, at)) return false;
      }
    }
    // 80 to BF, as signed bytes below C0.
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, below_c0)));
    continuations += bit_count(cont & in_line);
    const std::size_t step = left >= 16 ? 16 : left;
    p += step;
    left -= step;
  }
  chars = line.size() - continuations;
  return true;
#else
  return is_plain_line_bytewise<reading>(line, chars);
#endif
}

}  // namespace vorn::render_detail
