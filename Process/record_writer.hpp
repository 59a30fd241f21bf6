// Writing the record stream: per record a "TYPE=NAME" line, its values one
// per line (text as base64 of its bytes, a header level in decimal), then an
// empty line.
#pragma once

#include <cstddef>
#include <string_view>

#include "../build/x86/vorn.h"

namespace vorn::cli {

// A fixed buffer in front of a sink; the sink gets the buffered bytes
// whenever the buffer fills, and at flush().
class OutputBuffer {
 public:
  using Sink = bool (*)(void* context, std::string_view bytes);

  // Throws std::bad_alloc when the buffer cannot be had.
  OutputBuffer(Sink sink, void* context);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer();

  // Room for at least `n` bytes (n <= capacity), flushing first if needed.
  char* reserve(std::size_t n) noexcept {
    if (capacity - used_ < n) flush();
    return buffer_ + used_;
  }
  void commit(char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_); }
  void put(std::string_view s) noexcept;

  // Hands the buffered bytes to the sink. False once the sink has failed;
  // after a failure everything further is dropped.
  bool flush() noexcept;
  bool failed() const noexcept { return failed_; }

  static constexpr std::size_t capacity = std::size_t{1} << 20;

 private:
  Sink sink_;
  void* context_;
  char* buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// The line "TYPE=NAME\n" of a type code, or an empty view for a code above 16.
std::string_view type_line(unsigned vobj_type) noexcept;

// Writes the records of `array` in order. Records of an unknown type leave no
// trace, not even their empty line.
void write_records(const CVobjArray& array, OutputBuffer& out) noexcept;

}  // namespace vorn::cli
