// Splitting a document into lines, on demand, with the look-ahead that the
// block constructs need. Lines are views into the document; nothing is copied.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_classes.hpp"

namespace vorn {

// The first line feed of the `n` bytes at `s`, or null.
inline const void* find_line_feed(const char* s, std::size_t n) noexcept {
#if defined(__wasm__)
  // WebAssembly's C library reads memchr a byte at a time: eight at a time
  // here, a word with a zero byte where it matches ("has zero byte" test).
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    word ^= 0x0A0A0A0A0A0A0A0Aull;
    if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0) break;
  }
  for (; i < n; ++i) {
    if (s[i] == '\n') return s + i;
  }
  return nullptr;
#else
  std::size_t i = 0;
#if defined(__SSE2__)
  // Most lines end soon after where this is asked (64 bytes into the line):
  // a few blocks read inline cost less than the call.
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n && i < 64; i += 16) {
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), lf)));
    if (hits != 0) return s + i + std::countr_zero(hits);
  }
#endif
  return std::memchr(s + i, '\n', n - i);
#endif
}

// Cuts `text` at every line feed. A line ended by a line feed loses one
// carriage return before it; a last line without a line feed keeps its own.
// A line feed at the very end does not open another, empty line.
class LineCursor {
 public:
  explicit constexpr LineCursor(std::string_view text) noexcept : text_(text) {}

  // Byte offset of the next line in the document.
  constexpr std::size_t position() const noexcept { return pos_; }

  // Passes over `bytes` bytes before the first line.
  constexpr void skip(std::size_t bytes) noexcept { pos_ += bytes; }

  // Takes the next line. Returns false when the document has no more.
  bool next(std::string_view& line) noexcept {
    if (pos_ >= text_.size()) return false;
    take(line, find_line_feed(text_.data() + pos_, text_.size() - pos_));
    return true;
  }

  // The same, with the line feed looked up in the masks of `classes`, which
  // hold this cursor's document: most lines end within 64 bytes. Always
  // inlined into the scan's line loop, which the compiler otherwise calls it
  // from once the loop's body grows (the text render of prose paid 5%).
  VORN_INLINE_HOT bool next(std::string_view& line, ByteClasses& classes) noexcept {
    const std::size_t n = text_.size();
    if (pos_ >= n) return false;
    const char* start = text_.data() + pos_;
    const std::uint64_t line_feeds = classes.at(pos_).line_feeds;
    if (line_feeds != 0) {
      take(line, start + std::countr_zero(line_feeds));
    } else if (n - pos_ > 64) {
      take(line, find_line_feed(start + 64, n - pos_ - 64));
    } else {
      take(line, nullptr);
    }
    return true;
  }

 private:
  // Takes the line from the cursor to `lf` (null: to the end).
  VORN_INLINE_HOT void take(std::string_view& line, const void* lf) noexcept {
    const char* start = text_.data() + pos_;
    if (lf == nullptr) {
      line = std::string_view(start, text_.size() - pos_);
      pos_ = text_.size();
      return;
    }
    std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    pos_ += len + 1;
    if (len > 0 && start[len - 1] == '\r') --len;
    line = std::string_view(start, len);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The text of a block: its content lines, each followed by a line feed.
// `raw` is the stretch of the document that holds those lines with their own
// line breaks, so for a document with plain line feeds the text is `raw`
// itself, possibly missing its final line feed.
struct BlockText {
  std::string_view raw;

  // True when the text is exactly `raw`: no carriage return to drop and no
  // line feed to add.
  bool is_raw() const noexcept {
    return raw.empty() ||
           (raw.back() == '\n' && std::memchr(raw.data(), '\r', raw.size()) == nullptr);
  }

  // Calls `sink(piece)` for consecutive pieces whose concatenation is the text.
  template <class Sink>
  void for_each_piece(Sink&& sink) const {
    if (is_raw()) {
      if (!raw.empty()) sink(raw);
      return;
    }
    LineCursor lines(raw);
    std::string_view line;
    while (lines.next(line)) {
      if (!line.empty()) sink(line);
      sink(std::string_view("\n", 1));
    }
  }

  std::size_t size() const noexcept {
    std::size_t total = 0;
    for_each_piece([&](std::string_view piece) { total += piece.size(); });
    return total;
  }

  // Copies the text to `out`, which has room for size() bytes.
  void copy_to(char* out) const noexcept {
    for_each_piece([&](std::string_view piece) {
      std::memcpy(out, piece.data(), piece.size());
      out += piece.size();
    });
  }

  std::string to_string() const {
    std::string s;
    s.reserve(raw.size() + 1);
    for_each_piece([&](std::string_view piece) { s.append(piece); });
    return s;
  }
};

// Consumes the lines after a block's opening line up to and including the
// first line that is exactly `terminator`, or to the end of the document.
// `block_end` is set to the byte offset where the block ends: just after the
// terminator (its line break not included), or the end of the document.
inline BlockText take_block(std::string_view text, LineCursor& lines, std::string_view terminator,
                            std::size_t& block_end) noexcept {
  const std::size_t start = lines.position();
  std::size_t end = start;
  std::string_view line;
  while (lines.next(line)) {
    if (line == terminator) {
      block_end = end + terminator.size();
      return BlockText{text.substr(start, end - start)};
    }
    end = lines.position();
  }
  block_end = text.size();
  return BlockText{text.substr(start)};
}

// The block text as an owned string: every line from the line cursor up to
// the terminator, each followed by a line feed. The cursor ends on the first
// line after the terminator.
inline std::string read_line_until_str(std::string_view text, LineCursor& lines,
                                       std::string_view terminator) {
  std::size_t block_end = 0;
  return take_block(text, lines, terminator, block_end).to_string();
}

}  // namespace vorn
