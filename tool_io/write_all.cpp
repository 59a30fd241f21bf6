/*
 * Loops over write, advancing through the buffer until nothing is left or a call fails.
 */
#include "write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace vorn::cli {

int write_all(int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      // EINTR means nothing was written, so the same bytes are retried.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace vorn::cli
