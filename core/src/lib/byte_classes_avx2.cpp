// The byte classification 32 bytes at a time, for machines with AVX2 (chosen
// at run time): half the vector operations of the SSE2 reading, which the
// scan spends about a fifth of its time on in prose. Also the choice of the
// fastest reader this machine runs.

#include "byte_classes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorn::detail {

namespace {

template <bool Widths, bool Fronts>
__attribute__((target("avx2"))) RawMasks avx2_masks(const char* s) noexcept {
  RawMasks m;
  const __m256i bracket = _mm256_set1_epi8(0x5B);
  const __m256i not_bit2 = _mm256_set1_epi8(static_cast<char>(0xFA));
  const __m256i bit4 = _mm256_set1_epi8(0x10);
  const __m256i colon = _mm256_set1_epi8(0x3A);
  const __m256i tilde = _mm256_set1_epi8(0x7E);
  const __m256i lf = _mm256_set1_epi8(0x0A);
  const __m256i backslash = _mm256_set1_epi8(0x5C);
  const __m256i zero = _mm256_setzero_si256();
  auto bits = [](__m256i v, unsigned shift) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v))) << shift;
  };
  for (unsigned i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * i));
    // The same arithmetic as the SSE2 reading: see raw_masks.
    const __m256i v2 = _mm256_add_epi8(v, v);
    const __m256i brackets =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_sub_epi8(v, bracket), not_bit2), zero);
    const __m256i stars = _mm256_cmpeq_epi8(_mm256_or_si256(v, bit4), colon);
    const __m256i marks =
        _mm256_or_si256(_mm256_or_si256(brackets, stars), _mm256_cmpeq_epi8(v, tilde));
    const unsigned shift = 32 * i;
    const std::uint64_t high = bits(v, shift);
    const std::uint64_t ge_c0 = high & bits(v2, shift);
    m.high |= high;
    m.ge_c0 |= ge_c0;
    if constexpr (Widths) {
      const __m256i v4 = _mm256_add_epi8(v2, v2);
      const __m256i v8 = _mm256_add_epi8(v4, v4);
      const __m256i v16 = _mm256_add_epi8(v8, v8);
      const std::uint64_t ge_e0 = ge_c0 & bits(v4, shift);
      const std::uint64_t ge_f0 = ge_e0 & bits(v8, shift);
      m.ge_e0 |= ge_e0;
      m.ge_f0 |= ge_f0;
      m.ge_f8 |= ge_f0 & bits(v16, shift);
    }
    m.markers |= bits(marks, shift);
    m.line_feeds |= bits(_mm256_cmpeq_epi8(v, lf), shift);
    m.backslashes |= bits(_mm256_cmpeq_epi8(v, backslash), shift);
    if constexpr (Fronts) {
      // "htt" and "www" from the bytes and the two loads one and two on: a
      // byte's low nibble looks up the letter it must be (h or w) and the one
      // both next bytes must be (t or w); any other byte finds a NUL.
      const __m256i case_bit = _mm256_set1_epi8(0x20);
      const __m256i l0 = _mm256_or_si256(v, case_bit);
      const __m256i l1 = _mm256_or_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * i + 1)), case_bit);
      const __m256i l2 = _mm256_or_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * i + 2)), case_bit);
      const __m256i low = _mm256_and_si256(l0, _mm256_set1_epi8(0x0F));
      const __m256i first = _mm256_shuffle_epi8(
          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 'w', 'h', 0, 0, 0, 0, 0, 0, 0,  //
                           0, 0, 0, 0, 0, 0, 0, 'w', 'h', 0, 0, 0, 0, 0, 0, 0),
          low);
      const __m256i then = _mm256_shuffle_epi8(
          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 'w', 't', 0, 0, 0, 0, 0, 0, 0,  //
                           0, 0, 0, 0, 0, 0, 0, 'w', 't', 0, 0, 0, 0, 0, 0, 0),
          low);
      const __m256i front = _mm256_and_si256(
          _mm256_cmpeq_epi8(l0, first),
          _mm256_and_si256(_mm256_cmpeq_epi8(l1, then), _mm256_cmpeq_epi8(l2, then)));
      m.fronts |= bits(front, shift);
    }
  }
  return m;
}

}  // namespace

RawMaskReader avx2_raw_masks(bool widths, bool fronts) noexcept {
  if (!__builtin_cpu_supports("avx2")) return nullptr;
  if (fronts) return widths ? &avx2_masks<true, true> : &avx2_masks<false, true>;
  return widths ? &avx2_masks<true, false> : &avx2_masks<false, false>;
}

}  // namespace vorn::detail

#else

namespace vorn::detail {
RawMaskReader avx2_raw_masks(bool, bool) noexcept { return nullptr; }
}  // namespace vorn::detail

#endif

namespace vorn::detail {

RawMaskReader pick_raw_masks(bool widths, bool fronts) noexcept {
  if (const RawMaskReader read = avx512_raw_masks(widths, fronts)) return read;
  if (const RawMaskReader read = avx2_raw_masks(widths, fronts)) return read;
  if (fronts) return widths ? &raw_masks<true, true> : &raw_masks<false, true>;
  return widths ? &raw_masks<true, false> : &raw_masks<false, false>;
}

}  // namespace vorn::detail
