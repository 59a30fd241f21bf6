// The byte classification 64 bytes at a time, for machines with AVX-512BW
// (chosen at run time): one load, and every class straight into a mask
// register, where AVX2 needs two halves and a movemask for each class.

#include "byte_classes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorn::detail {

namespace {

template <bool Widths, bool Fronts>
__attribute__((target("avx512bw"))) RawMasks avx512_masks(const char* s) noexcept {
  const __m512i v = _mm512_loadu_si512(s);
  auto at_least = [](__m512i x, unsigned char c) __attribute__((target("avx512bw"))) {
    return static_cast<std::uint64_t>(
        _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(c))));
  };
  auto equal = [](__m512i x, char c) __attribute__((target("avx512bw"))) {
    return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(c)));
  };
  RawMasks m;
  m.high = static_cast<std::uint64_t>(_mm512_movepi8_mask(v));
  m.ge_c0 = at_least(v, 0xC0);
  if constexpr (Widths) {
    m.ge_e0 = at_least(v, 0xE0);
    m.ge_f0 = at_least(v, 0xF0);
    m.ge_f8 = at_least(v, 0xF8);
  }
  // The same arithmetic as the SSE2 reading (see raw_masks): [ \ _ ` are
  // 0x5B plus 0, 1, 4 and 5; * and : differ only in bit 4.
  const auto brackets = static_cast<std::uint64_t>(_mm512_testn_epi8_mask(
      _mm512_sub_epi8(v, _mm512_set1_epi8(0x5B)), _mm512_set1_epi8(static_cast<char>(0xFA))));
  const std::uint64_t stars = equal(_mm512_or_si512(v, _mm512_set1_epi8(0x10)), 0x3A);
  m.markers = brackets | stars | equal(v, '~');
  m.line_feeds = equal(v, '\n');
  m.backslashes = equal(v, '\\');
  if constexpr (Fronts) {
    // "htt" and "www" from the bytes and the two loads one and two on.
    const __m512i case_bit = _mm512_set1_epi8(0x20);
    const __m512i l0 = _mm512_or_si512(v, case_bit);
    const __m512i l1 = _mm512_or_si512(_mm512_loadu_si512(s + 1), case_bit);
    const __m512i l2 = _mm512_or_si512(_mm512_loadu_si512(s + 2), case_bit);
    m.fronts = (equal(l0, 'h') & equal(l1, 't') & equal(l2, 't')) |
               (equal(l0, 'w') & equal(l1, 'w') & equal(l2, 'w'));
  }
  return m;
}

}  // namespace

RawMaskReader avx512_raw_masks(bool widths, bool fronts) noexcept {
  if (!__builtin_cpu_supports("avx512bw")) return nullptr;
  if (fronts) return widths ? &avx512_masks<true, true> : &avx512_masks<false, true>;
  return widths ? &avx512_masks<true, false> : &avx512_masks<false, false>;
}

}  // namespace vorn::detail

#else

namespace vorn::detail {
RawMaskReader avx512_raw_masks(bool, bool) noexcept { return nullptr; }
}  // namespace vorn::detail

#endif
