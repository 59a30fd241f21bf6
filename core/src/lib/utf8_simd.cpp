#include "utf8_simd.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace vorn::detail {

bool have_ssse3() noexcept { return __builtin_cpu_supports("ssse3"); }

namespace {

// Error classes of a pair of bytes: the first byte's high nibble, its low
// nibble and the second byte's high nibble each map to the classes they may
// belong to; the pair is in error where all three agree.
constexpr std::uint8_t too_short = 1 << 0;   // 11______ then 0_______ or 11______
constexpr std::uint8_t too_long = 1 << 1;    // 0_______ then 10______
constexpr std::uint8_t overlong_3 = 1 << 2;  // 11100000 then 100_____
constexpr std::uint8_t too_large = 1 << 3;   // 11110100 then 1001____ or 101_____, and above
constexpr std::uint8_t surrogate = 1 << 4;   // 11101101 then 101_____
constexpr std::uint8_t overlong_2 = 1 << 5;  // 1100000_ then 10______
constexpr std::uint8_t too_large_1000 = 1 << 6;  // 11110101 and above, then 1000____
constexpr std::uint8_t overlong_4 = 1 << 6;      // 11110000 then 1000____
constexpr std::uint8_t two_conts = 1 << 7;       // 10______ then 10______ (checked below)
constexpr std::uint8_t carry = too_short | too_long | two_conts;

__attribute__((target("ssse3"))) inline __m128i lookup(__m128i nibbles, const std::uint8_t (&t)[16]) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), nibbles);
}

__attribute__((target("ssse3"))) inline __m128i high_nibbles(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

namespace tables {
constexpr std::uint8_t byte_1_high[16] = {
    too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long,
    two_conts, two_conts, two_conts, two_conts,
    too_short | overlong_2,
    too_short,
    too_short | overlong_3 | surrogate,
    too_short | too_large | too_large_1000 | overlong_4};
constexpr std::uint8_t byte_1_low[16] = {
    carry | overlong_3 | overlong_2 | overlong_4,
    carry | overlong_2,
    carry,
    carry,
    carry | too_large,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000 | surrogate,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000};
constexpr std::uint8_t byte_2_high[16] = {
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
    too_long | overlong_2 | two_conts | overlong_3 | too_large_1000 | overlong_4,
    too_long | overlong_2 | two_conts | overlong_3 | too_large,
    too_long | overlong_2 | two_conts | surrogate | too_large,
    too_long | overlong_2 | two_conts | surrogate | too_large,
    too_short, too_short, too_short, too_short};
}  // namespace tables

// The errors of the 16 bytes `in`, with `prev` the 16 before them.
__attribute__((target("ssse3"))) inline __m128i chunk_errors(__m128i in, __m128i prev) {
  const __m128i prev1 = _mm_alignr_epi8(in, prev, 15);
  const __m128i special =
      _mm_and_si128(_mm_and_si128(lookup(high_nibbles(prev1), tables::byte_1_high),
                                  lookup(_mm_and_si128(prev1, _mm_set1_epi8(0x0F)), tables::byte_1_low)),
                    lookup(high_nibbles(in), tables::byte_2_high));
  // A byte two after a lead of three or more, or three after a lead of four,
  // must be a continuation: such pairs are exactly the two_conts ones.
  const __m128i prev2 = _mm_alignr_epi8(in, prev, 14);
  const __m128i prev3 = _mm_alignr_epi8(in, prev, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(must23, special);
}

}  // namespace

__attribute__((target("ssse3"))) std::size_t utf8_check_ssse3(std::string_view s,
                                                               bool stop_at_nul) noexcept {
  const char* p = s.data();
  const std::size_t n = s.size();
  const __m128i zero = _mm_setzero_si128();
  // NUL bytes count as suspect only when asked: then their bit is all ones.
  const int nul_bits = stop_at_nul ? 0xFFFF : 0;
  __m128i prev = zero;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(in, zero)) & nul_bits) != 0) return i;
    // Sixteen ASCII bytes after complete characters need no lookups.
    if (_mm_movemask_epi8(in) == 0 && _mm_movemask_epi8(prev) == 0) {
      prev = in;
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk_errors(in, prev), zero)) != 0xFFFF) return i;
    prev = in;
  }
  // The rest, padded with NULs: a character cut off by the end shows as one
  // followed by an ASCII byte. Always run, so that it also checks the end.
  char tail[16] = {};
  if (n > i) std::memcpy(tail, p + i, n - i);
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
  const int real = static_cast<int>((1u << (n - i)) - 1);
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(in, zero)) & nul_bits & real) != 0) return i;
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk_errors(in, prev), zero)) != 0xFFFF) return i;
  return std::string_view::npos;
}

bool have_avx2() noexcept { return __builtin_cpu_supports("avx2"); }

namespace {

__attribute__((target("avx2"))) inline __m256i lookup(__m256i nibbles, const std::uint8_t (&t)[16]) {
  return _mm256_shuffle_epi8(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t))), nibbles);
}

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The same as chunk_errors, on 32 bytes: each 16-byte lane takes the bytes
// before it from the lane before.
__attribute__((target("avx2"))) inline __m256i chunk_errors(__m256i in, __m256i prev) {
  const __m256i before = _mm256_permute2x128_si256(prev, in, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(in, before, 15);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(lookup(high_nibbles(prev1), tables::byte_1_high),
                       lookup(_mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)), tables::byte_1_low)),
      lookup(high_nibbles(in), tables::byte_2_high));
  const __m256i prev2 = _mm256_alignr_epi8(in, before, 14);
  const __m256i prev3 = _mm256_alignr_epi8(in, before, 13);
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must23 =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must23, special);
}

}  // namespace

__attribute__((target("avx2"))) std::size_t utf8_check_avx2(std::string_view s, bool stop_at_nul) noexcept {
  const char* p = s.data();
  const std::size_t n = s.size();
  const __m256i zero = _mm256_setzero_si256();
  const unsigned nul_bits = stop_at_nul ? ~0u : 0u;
  __m256i prev = zero;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if ((static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in, zero))) & nul_bits) != 0) return i;
    if (_mm256_movemask_epi8(_mm256_or_si256(in, prev)) == 0) {
      prev = in;
      continue;
    }
    const __m256i err = chunk_errors(in, prev);
    if (!_mm256_testz_si256(err, err)) return i;
    prev = in;
  }
  char tail[32] = {};
  if (n > i) std::memcpy(tail, p + i, n - i);
  const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail));
  const unsigned real = n - i == 32 ? ~0u : (1u << (n - i)) - 1;
  if ((static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in, zero))) & nul_bits & real) != 0) {
    return i;
  }
  const __m256i err = chunk_errors(in, prev);
  if (!_mm256_testz_si256(err, err)) return i;
  return std::string_view::npos;
}

}  // namespace vorn::detail

#else

namespace vorn::detail {
bool have_ssse3() noexcept { return false; }
bool have_avx2() noexcept { return false; }
std::size_t utf8_check_ssse3(std::string_view, bool) noexcept { return 0; }
std::size_t utf8_check_avx2(std::string_view, bool) noexcept { return 0; }
}  // namespace vorn::detail

#endif

namespace vorn::detail {

VectorCheck best_vector_check() noexcept {
  if (have_avx2()) return VectorCheck::avx2;
  if (have_ssse3()) return VectorCheck::ssse3;
  return VectorCheck::none;
}

std::size_t utf8_check(VectorCheck with, std::string_view s, bool stop_at_nul) noexcept {
  return with == VectorCheck::avx2 ? utf8_check_avx2(s, stop_at_nul) : utf8_check_ssse3(s, stop_at_nul);
}

}  // namespace vorn::detail
