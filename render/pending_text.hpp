// The bytes a stream holds between pieces: a growing buffer whose appends
// of a few bytes (a token) are a couple of moves, not a library call.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vorn/render.hpp>

// Appends are inlined: most of a line's are a token's few bytes. Not in
// WebAssembly, where a copy at every call site weighs on the download (2 KB
// of the gzipped package) more than the call costs.
#if defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define VORN_APPEND_INLINE __attribute__((always_inline))
#else
#define VORN_APPEND_INLINE
#endif

namespace vorn::render_detail {

// Its bytes are a LineBytes, which RenderStream::push appends a token to
// without a call.
class PendingText {
 public:
  // Bytes past the end that may be read (not written): a check sixteen
  // bytes at a time needs no loop of its own for the last few.
  static constexpr std::size_t slack = 16;

  std::size_t size() const noexcept { return bytes_.size; }
  bool empty() const noexcept { return bytes_.size == 0; }
  const char* data() const noexcept { return bytes_.data; }
  std::string_view view() const noexcept { return {bytes_.data, bytes_.size}; }
  operator std::string_view() const noexcept { return view(); }
  LineBytes* bytes() noexcept { return &bytes_; }

  VORN_APPEND_INLINE void append(std::string_view s) {
    const std::size_t n = s.size();
    if (bytes_.capacity - bytes_.size < n) grow(n);
    char* to = bytes_.data + bytes_.size;
    if (n <= 16 && n >= 8) {
      std::memcpy(to, s.data(), 8);
      std::memcpy(to + n - 8, s.data() + n - 8, 8);
    } else if (n < 8 && n >= 4) {
      std::memcpy(to, s.data(), 4);
      std::memcpy(to + n - 4, s.data() + n - 4, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = s[i];
    } else {
      std::memcpy(to, s.data(), n);
    }
    bytes_.size += n;
  }
  void clear() noexcept { bytes_.size = 0; }
  void assign(std::string_view s) {
    clear();
    append(s);
  }
  // Drops the first `n` bytes.
  void erase_front(std::size_t n) noexcept {
    std::memmove(bytes_.data, bytes_.data + n, bytes_.size - n);
    bytes_.size -= n;
  }

 private:
  void grow(std::size_t n) {
    std::size_t capacity = bytes_.capacity < 256 ? 256 : bytes_.capacity * 2;
    while (capacity - bytes_.size < n) capacity *= 2;
    // Past the capacity, `slack` bytes that a vector may read.
    std::unique_ptr<char[]> bigger(new char[capacity + slack]());
    if (bytes_.size != 0) std::memcpy(bigger.get(), bytes_.data, bytes_.size);
    storage_ = std::move(bigger);
    bytes_.data = storage_.get();
    bytes_.capacity = capacity;
  }

  std::unique_ptr<char[]> storage_;
  LineBytes bytes_;
};

}  // namespace vorn::render_detail
