#include "read_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vorn::cli {

namespace {

constexpr std::size_t first_capacity = std::size_t{1} << 16;

Input failure(char* data, int error) noexcept {
  std::free(data);
  return Input{nullptr, 0, error};
}

}  // namespace

Input read_all(int fd) noexcept {
  // A regular file tells its size: one allocation of the right size then,
  // with room for the NUL and for the read that finds the end (without that
  // byte the buffer would double just to learn that nothing follows).
  std::size_t capacity = first_capacity;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    capacity = static_cast<std::size_t>(st.st_size) + 2;
  }
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t allocated = 0;
  for (;;) {
    // One byte always stays free for the NUL.
    if (allocated - size < 2) {
      std::size_t grown = allocated == 0 ? capacity : allocated * 2;
      if (grown < allocated) return failure(data, ENOMEM);
      char* bigger = static_cast<char*>(std::realloc(data, grown));
      if (bigger == nullptr) return failure(data, ENOMEM);
      data = bigger;
      allocated = grown;
    }
    const ssize_t got = read(fd, data + size, allocated - size - 1);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(data, errno);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size == 0) {
    std::free(data);
    return Input{};
  }
  data[size] = '\0';
  return Input{data, size, 0};
}

}  // namespace vorn::cli
