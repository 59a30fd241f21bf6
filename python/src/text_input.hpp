// A Python text as vorn reads it: the UTF-8 bytes of a str, or the bytes of
// a bytes-like object, and how the caller counts positions in it.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vorn/render.hpp>

namespace vorn::py {

namespace nb = nanobind;

// Texts at least this long are worked on with the GIL released. Below it,
// handing the GIL over costs more than the work: other threads gain nothing.
inline constexpr std::size_t release_gil_from = 2048;

class TextInput {
 public:
  // A str (encoded to UTF-8; a lone surrogate raises ValueError naming its
  // index) or an object with the buffer protocol (bytes, bytearray,
  // memoryview), held until the input is destroyed. Anything else raises
  // TypeError naming `what`.
  TextInput(nb::handle text, const char* what = "the text");
  // With `defer`, a long str that is not ASCII is not encoded here, under
  // the GIL: encode() makes its UTF-8 later, with the GIL released, and
  // refuse() then raises for a lone surrogate (with the GIL held again).
  TextInput(nb::handle text, bool defer, const char* what = "the text");
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  std::string_view bytes() const noexcept { return bytes_; }
  // Whether encode() is yet to make the bytes.
  bool deferred() const noexcept { return deferred_; }
  // The deferred str's UTF-8, made without the GIL (nothing of Python is
  // called): false when it holds a surrogate, which no UTF-8 can hold.
  bool encode() noexcept;
  // Raises the error of a deferred str that encode() could not encode.
  [[noreturn]] void refuse() const;
  bool is_str() const noexcept { return is_str_; }
  // Positions count code points in a str (text[begin:end] is the source)
  // and bytes in bytes.
  PositionUnit units() const noexcept {
    return is_str_ ? PositionUnit::code_points : PositionUnit::bytes;
  }

 private:
  std::string_view bytes_;
  PyObject* str_ = nullptr;  // the deferred str, borrowed for the call
  const char* what_ = "the text";
  std::unique_ptr<char[]> encoded_;  // its UTF-8
  bool deferred_ = false;
  Py_buffer buffer_{};
  bool has_buffer_ = false;
  bool is_str_ = false;
};

// Code points in well-formed UTF-8.
std::size_t code_points(std::string_view utf8) noexcept;

// The index of the first lone surrogate in the str `text`, or -1.
Py_ssize_t first_lone_surrogate(PyObject* text) noexcept;

// What was refused, as the caller counts: "the text holds a NUL character at
// index 4" (a str: only a NUL can be), "... a NUL byte at byte offset 4" or
// "the text is not well-formed UTF-8 at byte offset 4" (bytes).
std::string refused(bool is_str, bool nul, std::size_t where);

// The same for byte `at` of `text`, which vorn refused, with its line and
// column: "the text holds a NUL byte at byte offset 4 (line 2, column 1)".
std::string refused_in(std::string_view text, std::size_t at, bool is_str);

// What the str of well-formed UTF-8 needs: its length in code points and the
// widest character's class (CPython stores a str in the width its widest
// character needs). Needs no GIL.
struct StrShape {
  std::size_t length = 0;
  Py_UCS4 widest = 0x7F;
};
StrShape str_shape(std::string_view utf8) noexcept;

// The same over a text that comes in pieces, cut anywhere (what it counts
// are bytes): each measured while it is at hand, not in a second pass over
// the whole.
class ShapeCounter {
 public:
  void add(std::string_view utf8) noexcept;
  StrShape shape() const noexcept;

 private:
  std::size_t bytes_ = 0;
  std::size_t continuations_ = 0;
  unsigned top_ = 0;
};

// A str of well-formed UTF-8 (vorn's output; nothing else), made with the GIL
// released for a long one; with its shape, when worked out already (where
// the GIL was released anyway).
nb::str to_str(std::string_view utf8);
nb::str to_str(std::string_view utf8, StrShape shape);

}  // namespace vorn::py
