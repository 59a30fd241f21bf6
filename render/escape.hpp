// Escaping text for HTML and for JSON strings.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "output.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::render_detail {

// Bytes that HTML text and attribute values cannot hold as they are.
struct HtmlSpecials {
  bool is[256] = {};
  constexpr HtmlSpecials() {
    for (unsigned char c : std::string_view("&<>\"'")) is[c] = true;
  }
};
inline constexpr HtmlSpecials html_specials{};

inline std::string_view html_entity(char c) noexcept {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return "&#39;";
  }
}

// `s` as HTML text or attribute value: & < > " ' as entities. The bytes from
// `s` up to `readable_end` (at least to the end of `s`) may be read, so that
// a short piece of a larger text is checked in one step.
inline void put_html(Output& out, std::string_view s, const char* readable_end) {
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* run = p;
  auto escape = [&](const char* at) {
    out.put(std::string_view(run, static_cast<std::size_t>(at - run)));
    out.put(html_entity(*at));
    run = at + 1;
  };
#if defined(__SSE2__)
  // Most text has none of the five: look for them sixteen bytes at a time.
  // & and ' differ in one bit, as do < and >: three comparisons find all five.
  const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2);
  const __m128i amp_apos = _mm_set1_epi8('\''), lt_gt = _mm_set1_epi8('>');
  const __m128i quot = _mm_set1_epi8('"');
  auto specials = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, one), amp_apos),
                                                  _mm_cmpeq_epi8(_mm_or_si128(v, two), lt_gt)),
                                     _mm_cmpeq_epi8(v, quot));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  auto escape_all = [&](unsigned mask, const char* block) {
    for (; mask != 0; mask &= mask - 1) escape(block + std::countr_zero(mask));
  };
  for (; end - p >= 16; p += 16) {
    if (const unsigned mask = specials(p); mask != 0) escape_all(mask, p);
  }
  if (p < end && readable_end - p >= 16) {
    // The last bytes in one more step, those past `s` only looked at.
    escape_all(specials(p) & ((1u << (end - p)) - 1), p);
    p = end;
  }
#endif
  for (; p < end; ++p) {
    if (html_specials.is[static_cast<unsigned char>(*p)]) escape(p);
  }
  if (run != end) out.put(std::string_view(run, static_cast<std::size_t>(end - run)));
}

inline void put_html(Output& out, std::string_view s) { put_html(out, s, s.data() + s.size()); }

// `s` (well-formed UTF-8) as the inside of a JSON string: " and \ escaped,
// control characters as short escapes or \u00XX, and U+2028 and U+2029 as
// \u2028 and \u2029 so that the output is also valid JavaScript.
inline void put_json_chars(Output& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;
  auto flush_run = [&](const unsigned char* upto) {
    out.put(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upto - run)));
  };
  for (; p != end; ++p) {
    const unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0xE2) continue;
    if (c == 0xE2) {
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
      if (end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
        flush_run(p);
        out.put(p[2] == 0xA8 ? "\\u2028" : "\\u2029");
        p += 2;
        run = p + 1;
      }
      continue;
    }
    flush_run(p);
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.put(std::string_view(u, 6));
      }
    }
    run = p + 1;
  }
  flush_run(end);
}

}  // namespace vorn::render_detail
