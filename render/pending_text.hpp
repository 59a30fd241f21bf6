// The bytes a stream holds between pieces: a growing buffer whose appends
// of a few bytes (a token) are a couple of moves, not a library call.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace vorn::render_detail {

class PendingText {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char* data() const noexcept { return data_.get(); }
  std::string_view view() const noexcept { return {data_.get(), size_}; }
  operator std::string_view() const noexcept { return view(); }

  void append(std::string_view s) {
    const std::size_t n = s.size();
    if (capacity_ - size_ < n) grow(n);
    char* to = data_.get() + size_;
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
    size_ += n;
  }
  void clear() noexcept { size_ = 0; }
  void assign(std::string_view s) {
    clear();
    append(s);
  }
  // Drops the first `n` bytes.
  void erase_front(std::size_t n) noexcept {
    std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ -= n;
  }

 private:
  void grow(std::size_t n) {
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vorn::render_detail
