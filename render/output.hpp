// The renderers' output: a fixed buffer in front of the caller's sink, so the
// sink sees a few large writes and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vorn/render.hpp>

namespace vorn::render_detail {

class Output {
 public:
  explicit Output(RenderSink sink) noexcept : sink_(sink) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(std::string_view s) {
    const std::size_t n = s.size();
    if (n <= 32 && capacity - len_ >= 32) {
      // Most pieces are short (an entity, a tag, a few words): two
      // overlapping fixed-size copies each, read only within the piece,
      // cost less than a call to memcpy.
      copy_short(buf_ + len_, s.data(), n);
      len_ += n;
      return;
    }
    // An empty view may have no data at all, which memcpy must not see.
    if (n == 0) return;
    if (n <= capacity - len_) {
      std::memcpy(buf_ + len_, s.data(), n);
      len_ += n;
      return;
    }
    put_long(s);
  }
  // Inlined into the renderers' loops (see VORN_INLINE_HOT).
#if defined(__GNUC__) && !defined(__EMSCRIPTEN__)
  __attribute__((always_inline))
#endif
  void put(char c) {
    if (len_ == capacity) flush();
    buf_[len_++] = c;
  }
  void put_number(std::size_t n) {
    char digits[20];
    std::size_t i = sizeof digits;
    do {
      digits[--i] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    put(std::string_view(digits + i, sizeof digits - i));
  }

  // Room for `n` bytes (at most `capacity`) written straight into the
  // buffer, then `commit` with how many were written.
  char* room(std::size_t n) {
    if (capacity - len_ < n) flush();
    return buf_ + len_;
  }
  void commit(std::size_t n) noexcept { len_ += n; }

  // Hands what is buffered to the sink. After a failed write, everything
  // later is dropped.
  void flush() {
    if (len_ != 0 && !failed_ && !sink_.write(sink_.context, buf_, len_)) failed_ = true;
    len_ = 0;
  }
  bool failed() const noexcept { return failed_; }

  // What is buffered, not yet handed to the sink.
  std::string_view buffered() const noexcept { return {buf_, len_}; }
  // What is buffered, taken from the buffer instead of handed to the sink:
  // valid until the next put. The bytes stay where they are, and
  // `take_back(n)` buffers the first `n` of them again, as long as nothing
  // has been put since.
  std::string_view take() noexcept {
    const std::string_view s(buf_, len_);
    len_ = 0;
    return s;
  }
  void take_back(std::size_t n) noexcept { len_ = n; }

  static constexpr std::size_t capacity = 16384;

 private:
  static void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  void put_long(std::string_view s) {
    flush();
    if (s.size() >= capacity) {
      if (!failed_ && !sink_.write(sink_.context, s.data(), s.size())) failed_ = true;
      return;
    }
    std::memcpy(buf_, s.data(), s.size());
    len_ = s.size();
  }

  RenderSink sink_;
  std::size_t len_ = 0;
  bool failed_ = false;
  char buf_[capacity];
};

}  // namespace vorn::render_detail
