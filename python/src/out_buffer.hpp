// Where a call's output collects before it becomes a str: a short one (most
// messages) on the stack, a long one on the heap.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn::py {

class OutBuffer {
 public:
  // `expected`: about how long the output will be, to size the heap's block.
  explicit OutBuffer(std::size_t expected) : expected_(expected) {}
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  void append(std::string_view s) {
    if (!spilled_ && size_ + s.size() <= sizeof small_) {
      std::memcpy(small_ + size_, s.data(), s.size());
      size_ += s.size();
      return;
    }
    if (!spilled_) {
      big_.reserve(expected_ > size_ + s.size() ? expected_ : 2 * (size_ + s.size()));
      big_.assign(small_, size_);
      spilled_ = true;
    }
    big_.append(s);
  }
  // A better guess, before anything is appended.
  void expect(std::size_t expected) noexcept { expected_ = expected; }
  std::string_view view() const noexcept { return spilled_ ? std::string_view(big_) : std::string_view(small_, size_); }

 private:
  char small_[4096];
  std::size_t size_ = 0;
  std::size_t expected_;
  std::string big_;
  bool spilled_ = false;
};

}  // namespace vorn::py
