// Writing all of a buffer to a file descriptor: the vorn tool and
// vorn-render both write this way.
#pragma once

#include <cstddef>

namespace vorn::cli {

// Writes the `size` bytes at `bytes` to `fd`, across short writes and
// interruptions. Returns 0, or the errno of the write that failed.
int write_all(int fd, const char* bytes, std::size_t size) noexcept;

}  // namespace vorn::cli
