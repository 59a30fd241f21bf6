// Classifying the bytes of a document 64 at a time.
//
// Character by character, the inline pass pays a branch per byte, and a
// mispredicted one wherever the text switches between ASCII and multi-byte
// characters; finding each line's end is a call of its own. Here every
// 64-byte block of the document is classified once into bit masks (where
// characters start, where inline markers and line feeds are), so that a run
// of plain characters is taken from the start mask, each character running
// from its start bit to the next, and a line's end is one bit scan.
//
// Taking characters from the start mask gives the same characters as reading
// lead bytes one by one only where the text is well-formed, so the masks also
// mark every byte where the two readings could disagree; the inline pass
// reads such stretches byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Forced inline where gcc, left to itself, called a hot step out of a loop
// once the code around it grew; not in WebAssembly, where the npm package's
// size counts and the engine inlines on its own.
#if defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define VORN_INLINE_HOT __attribute__((always_inline))
#else
#define VORN_INLINE_HOT
#endif

namespace vorn {

// What is known of 64 consecutive bytes, bit i for byte i. Bytes past the
// end of the document read as NUL: a character start and nothing else.
struct ByteMasks {
  std::uint64_t starts = 0;      // not a UTF-8 continuation byte (0x80-0xBF)
  std::uint64_t wide = 0;        // starts that are not ASCII (0xC0 and above)
  std::uint64_t markers = 0;     // \ * ~ _ ` : [
  std::uint64_t line_feeds = 0;  // \n
  // A continuation byte that no lead byte announced, or a byte that a lead
  // byte announced as its continuation and that is not one. Where none is
  // set, characters run from one start to the next, exactly as reading lead
  // bytes one by one would give them.
  std::uint64_t ill_formed = 0;
};

namespace detail {

// One bit per byte, straight from the bytes.
struct RawMasks {
  std::uint64_t high = 0;   // 0x80 and above
  std::uint64_t ge_c0 = 0;  // lead bytes
  std::uint64_t ge_e0 = 0;  // leads of three bytes or more
  std::uint64_t ge_f0 = 0;
  std::uint64_t ge_f8 = 0;  // never leads: read as one byte
  std::uint64_t markers = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t backslashes = 0;
  // Only from a reader asked for them: where "htt" or "www" (any case)
  // starts, the two bytes after the 64 read too. The display reading counts
  // them as markers, where a bare web address could start: a run of plain
  // characters then never holds an address's front, and a marker too many
  // costs only time (it ends a run; the address is read there, or not).
  std::uint64_t fronts = 0;
};

// ASCII bytes that may start something other than a plain character.
struct InlineMarkers {
  bool is[128] = {};
  constexpr InlineMarkers() {
    for (unsigned char c : std::string_view("\\*~_`:[")) is[c] = true;
  }
};
inline constexpr InlineMarkers inline_markers{};

constexpr bool is_inline_marker(unsigned char c) noexcept {
  return c < 0x80 && inline_markers.is[c];
}

// The byte-at-a-time classification: the reference for the vector one, and
// what other machines use.
inline RawMasks raw_masks_portable(const char* s) noexcept {
  RawMasks m;
  for (unsigned i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c >= 0x80) m.high |= bit;
    if (c >= 0xC0) m.ge_c0 |= bit;
    if (c >= 0xE0) m.ge_e0 |= bit;
    if (c >= 0xF0) m.ge_f0 |= bit;
    if (c >= 0xF8) m.ge_f8 |= bit;
    if (is_inline_marker(c)) m.markers |= bit;
    if (c == '\n') m.line_feeds |= bit;
    if (c == '\\') m.backslashes |= bit;
    const auto next = [s, i](unsigned k) { return static_cast<char>(s[i + k] | 0x20); };
    if (((c | 0x20) == 'h' && next(1) == 't' && next(2) == 't') ||
        ((c | 0x20) == 'w' && next(1) == 'w' && next(2) == 'w'))
      m.fronts |= bit;
  }
  return m;
}

#if defined(__SSE2__)
inline constexpr bool vector_masks = true;

// The inline markers among 16 bytes, 0xFF each: [ \ _ ` are 0x5B plus 0, 1,
// 4 and 5; * and : differ only in bit 4.
inline __m128i inline_markers_in(__m128i v) noexcept {
  const __m128i brackets = _mm_cmpeq_epi8(
      _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8(0x5B)), _mm_set1_epi8(static_cast<char>(0xFA))),
      _mm_setzero_si128());
  const __m128i stars = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x3A));
  return _mm_or_si128(_mm_or_si128(brackets, stars), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7E)));
}

// With `Widths` false, all but the three widths (`ge_e0`, `ge_f0`, `ge_f8`):
// text known to be well-formed needs no more. The fronts only with `Fronts`,
// which reads 66 bytes.
template <bool Widths = true, bool Fronts = false>
inline RawMasks raw_masks(const char* s) noexcept {
  RawMasks m;
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i backslash = _mm_set1_epi8(0x5C);
  auto bits = [](__m128i v, unsigned shift) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
  };
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    // Doubling a byte moves its next bit into the sign bit, which is what
    // the mask takes: the lead-byte classes are prefixes of ones.
    const __m128i v2 = _mm_add_epi8(v, v);
    const __m128i marks = inline_markers_in(v);
    const unsigned shift = 16 * i;
    const std::uint64_t high = bits(v, shift);
    const std::uint64_t ge_c0 = high & bits(v2, shift);
    m.high |= high;
    m.ge_c0 |= ge_c0;
    if constexpr (Widths) {
      const __m128i v4 = _mm_add_epi8(v2, v2);
      const __m128i v8 = _mm_add_epi8(v4, v4);
      const __m128i v16 = _mm_add_epi8(v8, v8);
      const std::uint64_t ge_e0 = ge_c0 & bits(v4, shift);
      const std::uint64_t ge_f0 = ge_e0 & bits(v8, shift);
      m.ge_e0 |= ge_e0;
      m.ge_f0 |= ge_f0;
      m.ge_f8 |= ge_f0 & bits(v16, shift);
    }
    m.markers |= bits(marks, shift);
    m.line_feeds |= bits(_mm_cmpeq_epi8(v, lf), shift);
    m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash), shift);
    if constexpr (Fronts) {
      const __m128i case_bit = _mm_set1_epi8(0x20);
      const __m128i l0 = _mm_or_si128(v, case_bit);
      const __m128i l1 =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i + 1)), case_bit);
      const __m128i l2 =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i + 2)), case_bit);
      auto is = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
      const __m128i htt = _mm_and_si128(is(l0, 'h'), _mm_and_si128(is(l1, 't'), is(l2, 't')));
      const __m128i www = _mm_and_si128(is(l0, 'w'), _mm_and_si128(is(l1, 'w'), is(l2, 'w')));
      m.fronts |= bits(_mm_or_si128(htt, www), shift);
    }
  }
  return m;
}
#else
// Byte by byte, the masks cost more than they save: `scan` reads without them.
inline constexpr bool vector_masks = false;

template <bool Widths = true, bool Fronts = false>
inline RawMasks raw_masks(const char* s) noexcept {
  RawMasks m = raw_masks_portable(s);
  if constexpr (!Fronts) m.fronts = 0;
  return m;
}
#endif

// A reader of the raw masks of 64 bytes, with or without the lead-byte
// widths, with or without the fronts: with AVX2 or AVX-512BW, or null where
// this machine lacks them; and the fastest one this machine runs.
using RawMaskReader = RawMasks (*)(const char*) noexcept;
RawMaskReader avx2_raw_masks(bool widths, bool fronts = false) noexcept;
RawMaskReader avx512_raw_masks(bool widths, bool fronts = false) noexcept;
RawMaskReader pick_raw_masks(bool widths, bool fronts = false) noexcept;

// Continuation bytes announced by the leads among `raw`, and those that
// spill into the next 64 bytes (`spill`, bits 0 to 2).
struct Announced {
  std::uint64_t here;
  std::uint64_t spill;
};

inline Announced announced(const RawMasks& raw) noexcept {
  const std::uint64_t one = raw.ge_c0 & ~raw.ge_f8;    // at least one more byte
  const std::uint64_t two = raw.ge_e0 & ~raw.ge_f8;    // at least two
  const std::uint64_t three = raw.ge_f0 & ~raw.ge_f8;  // three
  return {(one << 1) | (two << 2) | (three << 3), (one >> 63) | (two >> 62) | (three >> 61)};
}

// Continuation bytes that the up to three bytes before `s` announce.
inline std::uint64_t announced_before(std::string_view text, std::size_t pos) noexcept {
  std::uint64_t carry = 0;
  for (std::size_t back = 1; back <= 3 && back <= pos && pos - back < text.size(); ++back) {
    const std::size_t len = utf8_char_length(static_cast<unsigned char>(text[pos - back]));
    if (len > back) carry |= (std::uint64_t{1} << (len - back)) - 1;
  }
  return carry;
}

}  // namespace detail

// The masks of a document's 64-byte blocks, read through windows that start
// at any byte. Consecutive windows mostly reuse the blocks they have.
//
// A text known to be well-formed UTF-8 (NUL bytes allowed) can say so: its
// characters always run from one start to the next, so the lead-byte widths
// that find ill-formed bytes are not worked out, and `ill_formed` stays 0.
// With `address_fronts`, the markers also hold where a bare web address
// could start (see RawMasks::fronts), for the display reading; the exact
// reading pays nothing for them.
class ByteClasses {
 public:
  explicit ByteClasses(std::string_view text, bool well_formed = false,
                       bool address_fronts = false) noexcept
      : text_(text),
        well_formed_(well_formed),
        fronts_(address_fronts),
        read_(detail::pick_raw_masks(!well_formed, address_fronts)) {}

  // The masks of the 64 bytes from byte offset `pos` of the document.
  // Inline, so that a caller pays only for the masks it reads (the line
  // cursor reads one of the five); reading new blocks is out of line.
  // Always: left to the compiler, it was called (and all five masks made)
  // when unrelated code in the renderers' files changed, which cost the
  // HTML render 4%.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  ByteMasks at(std::size_t pos) noexcept {
    const std::size_t index = pos / 64;
    if (index != first_) load(index);
    const unsigned off = pos % 64;
    if (off == 0) return blocks_[0].masks;
    const ByteMasks& a = blocks_[0].masks;
    const ByteMasks& b = blocks_[1].masks;
    const unsigned rest = 64 - off;
    return {(a.starts >> off) | (b.starts << rest), (a.wide >> off) | (b.wide << rest),
            (a.markers >> off) | (b.markers << rest),
            (a.line_feeds >> off) | (b.line_feeds << rest),
            (a.ill_formed >> off) | (b.ill_formed << rest)};
  }

  // The backslashes among the same 64 bytes, right after at(pos): apart,
  // because only a pass that takes escapes in its runs needs them.
  std::uint64_t backslashes_at(std::size_t pos) const noexcept {
    const unsigned off = pos % 64;
    if (off == 0) return blocks_[0].backslashes;
    return (blocks_[0].backslashes >> off) | (blocks_[1].backslashes << (64 - off));
  }

 private:
  static constexpr std::size_t none = ~std::size_t{0};
  static constexpr std::size_t prefetch_ahead = 1024;  // bytes: 16 blocks

  // Blocks `index` and `index + 1`, read on from the pair before when they
  // follow it.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void load(std::size_t index) noexcept {
    if (index == first_ + 1 && first_ != none) {
      blocks_[0] = blocks_[1];
      blocks_[1] = classify(index + 1, spill_);
    } else {
      blocks_[0] = classify(index, well_formed_ ? 0 : detail::announced_before(text_, index * 64));
      blocks_[1] = classify(index + 1, spill_);
    }
    first_ = index;
  }

  // A block's masks, and its backslashes beside them (see backslashes_at).
  struct Block {
    ByteMasks masks;
    std::uint64_t backslashes;
  };

  // Block `index`, with the continuations that the block before announces
  // into it; leaves in `spill_` those that it announces into the next.
  // Always inlined into load: left to the compiler, it was called once the
  // renderers' code around it grew, which cost the HTML render 1.5%.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  Block classify(std::size_t index, std::uint64_t carry) noexcept {
    const std::size_t from = index * 64;
    // The scan reads the text front to back, but spends long enough on each
    // block that the hardware's own prefetching falls behind (measured: the
    // loads of the blocks stalled for a third of the scan's time in prose).
    if (from + prefetch_ahead < text_.size()) {
      __builtin_prefetch(text_.data() + from + prefetch_ahead);
    }
    const detail::RawMasks raw = raw_at(from);
    const std::uint64_t markers = raw.markers | raw.fronts;
    if (well_formed_) {
      return {{~(raw.high & ~raw.ge_c0), raw.ge_c0, markers, raw.line_feeds, 0}, raw.backslashes};
    }
    const detail::Announced ann = detail::announced(raw);
    spill_ = ann.spill;
    const std::uint64_t cont = raw.high & ~raw.ge_c0;
    return {{~cont, raw.ge_c0, markers, raw.line_feeds, ((ann.here | carry) ^ cont)},
            raw.backslashes};
  }

  // The raw masks of the 64 bytes from `from`, those past the end read as
  // NUL (and the two after them, for the fronts).
  detail::RawMasks raw_at(std::size_t from) const noexcept {
    if (from + (fronts_ ? 66 : 64) <= text_.size()) return read_(text_.data() + from);
    if (from >= text_.size()) return {};
    char tail[66] = {};
    std::memcpy(tail, text_.data() + from, std::min<std::size_t>(text_.size() - from, sizeof tail));
    return read_(tail);
  }

  std::string_view text_;
  bool well_formed_;
  bool fronts_;
  detail::RawMaskReader read_;
  std::size_t first_ = none;  // index of blocks_[0]
  std::uint64_t spill_ = 0;   // announced by blocks_[1] into the block after it
  Block blocks_[2];
};

}  // namespace vorn
