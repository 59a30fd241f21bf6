// Standard base64 (RFC 4648: "+" and "/", padded with "=", no line breaks).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::cli {

constexpr std::size_t base64_size(std::size_t bytes) noexcept { return (bytes + 2) / 3 * 4; }

// Writes the base64 of `in` to `out`, which has room for base64_size(in.size())
// bytes, and returns the end of what it wrote.
inline char* base64_encode(std::string_view in, char* out) noexcept {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size();
  while (n >= 3) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    out[0] = alphabet[v >> 18];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = alphabet[(v >> 6) & 63];
    out[3] = alphabet[v & 63];
    p += 3;
    n -= 3;
    out += 4;
  }
  if (n > 0) {
    const unsigned v = (unsigned{p[0]} << 16) | (n == 2 ? unsigned{p[1]} << 8 : 0u);
    out[0] = alphabet[v >> 18];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = n == 2 ? alphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  return out;
}

inline std::string base64_encode(std::string_view in) {
  std::string out(base64_size(in.size()), '\0');
  base64_encode(in, out.data());
  return out;
}

}  // namespace vorn::cli
