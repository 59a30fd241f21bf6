#include "input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vorn/vorn.hpp>

namespace vorn::render_tool {

int read_piece(int fd, char* buffer, std::size_t size, std::size_t& got) noexcept {
  while (true) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

void TextPosition::pass(std::string_view text) noexcept {
  const std::size_t lf = text.rfind('\n');
  if (lf != std::string_view::npos) {
    line_ += static_cast<std::size_t>(std::count(text.begin(), text.begin() + lf + 1, '\n'));
    column_ = 1;
    text.remove_prefix(lf + 1);
  }
  // A character counts at its first byte.
  column_ += static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {

// Where byte `at` of the file that starts at `start` of `fd` lies, read
// again from the start: only an error needs it.
int position_of(int fd, off_t start, std::size_t at, char* buffer, std::size_t piece,
                std::string& position) {
  TextPosition counted;
  if (::lseek(fd, start, SEEK_SET) < 0) return errno;
  while (at > 0) {
    std::size_t got = 0;
    if (const int error = read_piece(fd, buffer, std::min(piece, at), got); error != 0)
      return error;
    if (got == 0) break;
    counted.pass(std::string_view(buffer, got));
    at -= got;
  }
  position = counted.to_string();
  return 0;
}

}  // namespace

int find_unfit(int fd, char* buffer, std::size_t piece, Unfit& unfit) {
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  std::size_t offset = 0;  // of buffer[0] in the file
  std::size_t kept = 0;    // bytes of a character cut off by the last read, at the front
  while (true) {
    std::size_t got = 0;
    if (const int error = read_piece(fd, buffer + kept, piece, got); error != 0) return error;
    const std::size_t size = kept + got;
    // Check up to the last whole character; at the end, all of it.
    std::size_t whole = size;
    if (got != 0) {
      for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(buffer[size - back]);
        if ((c & 0xC0) == 0x80) continue;
        if (c >= 0xC0 && utf8_char_length(c) > back) whole = size - back;
        break;
      }
    }
    const std::string_view checked(buffer, whole);
    if (const std::size_t bad = find_invalid(checked); bad != std::string_view::npos) {
      unfit = {true, offset + bad, {}, buffer[bad] == '\0'};
      return position_of(fd, start, offset + bad, buffer, piece, unfit.position);
    }
    if (got == 0) return 0;
    offset += whole;
    kept = size - whole;
    std::memmove(buffer, buffer + whole, kept);
  }
}

}  // namespace vorn::render_tool
