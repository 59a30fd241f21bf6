// vorn-render's input: a file read in pieces, so that memory stays flat
// whatever its size, and where in it a byte lies, as an editor shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::render_tool {

// Reads up to `size` bytes into `buffer`, across interruptions: the bytes
// read (0 at the end of the input) in `got`. Returns 0 or the errno.
int read_piece(int fd, char* buffer, std::size_t size, std::size_t& got) noexcept;

// Line and column (both from 1, the column in characters) of the byte after
// the text passed so far.
class TextPosition {
 public:
  void pass(std::string_view text) noexcept;
  // Takes back the last character passed, which was not one after all (a
  // lead byte whose sequence the next piece showed ill-formed).
  void back_one_character() noexcept { --column_; }
  std::string to_string() const { return std::to_string(line_) + ":" + std::to_string(column_); }
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }

 private:
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

// Where a file stops being fit to render: the byte offset of the first
// ill-formed UTF-8 sequence or NUL byte, and its line and column.
struct Unfit {
  bool found = false;
  std::size_t offset = 0;
  std::string position;  // "LINE:COLUMN"
  bool nul = false;
};

// Reads `fd` to its end in pieces of `piece` bytes into `buffer` (which has
// room for `piece` + 4) and finds where it stops being fit, if it does.
// Returns 0 or the errno of a failed read.
int find_unfit(int fd, char* buffer, std::size_t piece, Unfit& unfit);

}  // namespace vorn::render_tool
