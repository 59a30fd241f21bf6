#include "utf8.hpp"

#include <cstdint>
#include <cstring>

#include "utf8_simd.hpp"

namespace vorn {

namespace {

// The first ill-formed sequence (or, with StopAtNul, NUL byte) of `s`, one
// character at a time from a character boundary.
template <bool StopAtNul>
std::size_t first_invalid_bytewise(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Prose is mostly ASCII: test eight bytes at a time (for a zero byte too,
    // when asked: a byte whose value minus one borrows).
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      std::uint64_t stop = word;
      if constexpr (StopAtNul) stop |= (word - 0x0101010101010101ull) & ~word;
      if (stop & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      if (StopAtNul && c == 0) return i;
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;       // overlong
      else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;       // overlong
      else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    if (n - i < len) return i;
    if (p[i + 1] < lo || p[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t utf8_first_invalid_bytewise(std::string_view s) noexcept {
  return first_invalid_bytewise<false>(s);
}

namespace {

// From a character boundary at least a chunk before `chunk`: reading one by
// one from there finds what the chunk shows.
std::size_t restart_before(std::string_view s, std::size_t chunk) noexcept {
  std::size_t from = chunk >= 16 ? chunk - 16 : 0;
  while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
  return from;
}

template <bool StopAtNul>
std::size_t bytewise_from(std::string_view s, std::size_t from) noexcept {
  const std::size_t bad = first_invalid_bytewise<StopAtNul>(s.substr(from));
  return bad == std::string_view::npos ? bad : from + bad;
}

}  // namespace

std::size_t utf8_first_invalid(std::string_view s) noexcept {
  const detail::VectorCheck with = detail::best_vector_check();
  if (with == detail::VectorCheck::none) return utf8_first_invalid_bytewise(s);
  const std::size_t chunk = detail::utf8_check(with, s, false);
  if (chunk == std::string_view::npos) return chunk;
  return bytewise_from<false>(s, restart_before(s, chunk));
}

std::size_t find_invalid(std::string_view text) noexcept {
  std::size_t from = 0;
  if (const detail::VectorCheck with = detail::best_vector_check(); with != detail::VectorCheck::none) {
    // One pass finds the first chunk with either; only the rest is read again.
    const std::size_t chunk = detail::utf8_check(with, text, true);
    if (chunk == std::string_view::npos) return chunk;
    from = restart_before(text, chunk);
  }
  return bytewise_from<true>(text, from);
}

}  // namespace vorn
