// Reading all of a file descriptor into one NUL-terminated buffer.
#pragma once

#include <cstddef>

namespace vorn::cli {

struct Input {
  char* data = nullptr;  // malloc'd, NUL-terminated; NULL when nothing was read
  std::size_t size = 0;  // bytes read, the NUL not counted
  int error = 0;         // errno of a failed read, ENOMEM when memory ran out
};

// Reads `fd` to its end in large blocks. On error the partial data is freed.
Input read_all(int fd) noexcept;

}  // namespace vorn::cli
