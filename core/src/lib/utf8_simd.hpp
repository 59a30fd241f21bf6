// UTF-8 validation sixteen bytes at a time with SSSE3, or 32 with AVX2,
// where the machine has it: the whole text is checked with table lookups on the high and low
// nibbles of each byte and of the bytes before it, and only the 16 bytes where
// something is wrong are read again one by one, to name the exact offset.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::detail {

// Whether this machine can run utf8_check_ssse3, utf8_check_avx2.
bool have_ssse3() noexcept;
bool have_avx2() noexcept;

// Offset of the first 16-byte chunk that holds or ends an ill-formed
// sequence of `s` (or, with `stop_at_nul`, a NUL byte), or npos when there is
// none. The bad sequence starts at most three bytes before the chunk, and all
// before it is well-formed: reading one by one from a character boundary a
// chunk earlier finds the exact offset.
std::size_t utf8_check_ssse3(std::string_view s, bool stop_at_nul) noexcept;
// The same, 32 bytes at a time with AVX2.
std::size_t utf8_check_avx2(std::string_view s, bool stop_at_nul) noexcept;

// The widest of them that this machine runs.
enum class VectorCheck { none, ssse3, avx2 };
VectorCheck best_vector_check() noexcept;
std::size_t utf8_check(VectorCheck with, std::string_view s, bool stop_at_nul) noexcept;


}  // namespace vorn::detail
