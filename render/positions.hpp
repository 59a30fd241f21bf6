// Source positions in the unit the caller counts in. The scan gives byte
// offsets; a caller holding the text as a JavaScript or Python string wants
// indices into that string. Offsets arrive in nearly increasing order (a
// line's objects, a paragraph's end looked up ahead), so the count walks
// from the last offset asked for, forward or back: linear over a document.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vorn/render.hpp>

namespace vorn::render_detail {

class PositionCounter {
 public:
  PositionCounter(std::string_view text, PositionUnit unit) noexcept : text_(text), unit_(unit) {}

  // Counts from here on in `text`, which starts at byte `base` of the
  // document, `units` into it: a document rendered in pieces.
  void rebase(std::string_view text, std::size_t base, std::size_t units) noexcept {
    text_ = text;
    base_ = base;
    byte_ = 0;
    index_ = units;
  }
  bool counts_bytes() const noexcept { return unit_ == PositionUnit::bytes; }

  // How many positions the whole of `s` spans.
  static std::size_t units_in(std::string_view s, PositionUnit unit) noexcept {
    if (unit == PositionUnit::bytes) return s.size();
    // Eight bytes at a time: every byte counts but a continuation byte
    // (10xxxxxx), and in UTF-16 a four-byte lead (11110xxx) once more. Each
    // test reads bit 7 of a byte after shifting that byte's own lower bits
    // up to it.
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const bool pairs = unit == PositionUnit::utf16;
    const char* p = s.data();
    const char* const end = p + s.size();
    std::size_t n = s.size();
    for (; end - p >= 8; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      n -= static_cast<std::size_t>(std::popcount(w & ~(w << 1) & highs));
      if (pairs) n += static_cast<std::size_t>(std::popcount(w & (w << 1) & (w << 2) & (w << 3) & highs));
    }
    for (; p < end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      n -= (b & 0xC0) == 0x80;
      n += pairs && b >= 0xF0;
    }
    return n;
  }

  // The position of byte offset `at` of the text (on a character boundary).
  std::size_t operator()(std::size_t at) noexcept {
    if (unit_ == PositionUnit::bytes) return base_ + at;
    for (; byte_ < at; ++byte_) index_ += weight(text_[byte_]);
    for (; byte_ > at; --byte_) index_ -= weight(text_[byte_ - 1]);
    return index_;
  }

 private:
  // What one byte adds: each character counts once at its first byte, and
  // in UTF-16 a four-byte character (a surrogate pair) twice.
  std::size_t weight(char c) const noexcept { return weight(c, unit_); }
  static std::size_t weight(char c, PositionUnit unit) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) == 0x80) return 0;
    return unit == PositionUnit::utf16 && b >= 0xF0 ? 2 : 1;
  }

  std::string_view text_;
  PositionUnit unit_;
  std::size_t base_ = 0;
  std::size_t byte_ = 0;
  std::size_t index_ = 0;
};

}  // namespace vorn::render_detail
