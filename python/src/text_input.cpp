#include "text_input.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vorn/vorn.hpp>  // bit_count

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::py {

namespace {

// "line L, column C" of byte `at`, columns counted in characters.
std::string line_and_column(std::string_view text, std::size_t at) {
  const std::string_view before = text.substr(0, at);
  const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0
  const auto lines = std::count(before.begin(), before.end(), '\n');
  return "line " + std::to_string(lines + 1) + ", column " +
         std::to_string(code_points(before.substr(line_start)) + 1);
}

}  // namespace

// A str that holds a surrogate, which no UTF-8 can: names the first one.
[[noreturn]] void refuse_surrogate(PyObject* o, const char* what) {
  const Py_ssize_t i = first_lone_surrogate(o);
  nb::str head = nb::steal<nb::str>(PyUnicode_Substring(o, 0, i));
  Py_ssize_t head_size = 0;
  const char* head_utf8 = PyUnicode_AsUTF8AndSize(head.ptr(), &head_size);
  if (head_utf8 == nullptr) throw nb::python_error();
  const std::string_view before(head_utf8, static_cast<std::size_t>(head_size));
  throw nb::value_error((std::string("vorn: ") + what + " holds a lone surrogate at index " + std::to_string(i) +
                         " (" + line_and_column(before, before.size()) + ")")
                            .c_str());
}

TextInput::TextInput(nb::handle text, const char* what) : TextInput(text, false, what) {}

TextInput::TextInput(nb::handle text, bool defer, const char* what) : what_(what) {
  PyObject* o = text.ptr();
  if (PyUnicode_Check(o)) {
    is_str_ = true;
    if (PyUnicode_IS_COMPACT_ASCII(o)) {
      // ASCII is its own UTF-8: read in place.
      bytes_ = std::string_view(static_cast<const char*>(PyUnicode_DATA(o)),
                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(o)));
      return;
    }
    if (defer && static_cast<std::size_t>(PyUnicode_GET_LENGTH(o)) >= release_gil_from) {
      // CPython's encoder would hold the GIL all the while (70 ms of a 20 MB
      // text): the caller encodes with it released.
      str_ = o;
      deferred_ = true;
      return;
    }
    // CPython keeps a str's UTF-8 with it once asked for: a text rendered
    // again is not encoded again.
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(o, &size);
    if (utf8 == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw nb::python_error();
      PyErr_Clear();
      refuse_surrogate(o, what);  // only a surrogate can fail
    }
    bytes_ = std::string_view(utf8, static_cast<std::size_t>(size));
    return;
  }
  if (PyObject_CheckBuffer(o) && PyObject_GetBuffer(o, &buffer_, PyBUF_SIMPLE) == 0) {
    // The buffer stays exported while vorn reads it: a bytearray cannot be
    // resized under it, even by a thread that runs while the GIL is released.
    has_buffer_ = true;
    bytes_ = std::string_view(static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len));
    return;
  }
  PyErr_Clear();
  throw nb::type_error((std::string("vorn: ") + what +
                        " must be a str or bytes-like (bytes, bytearray, memoryview), not " + Py_TYPE(o)->tp_name)
                           .c_str());
}

namespace {

// The UTF-8 of code points of one width into `to` (room for the widest:
// four bytes a unit, three for two-byte units, two for one-byte ones): its
// end, or nullptr at a surrogate.
template <class Unit>
char* encode_units(const Unit* units, std::size_t n, char* to) noexcept {
  std::size_t i = 0;
  while (i < n) {
    std::uint32_t c = units[i];
    if (c < 0x80) {
      // A run of ASCII, most of most texts: eight units a step where it
      // goes on that long (in vectors where the machine has them).
      while (i + 8 <= n) {
#if defined(__SSE2__)
        __m128i bytes;
        if constexpr (sizeof(Unit) == 1) {
          std::uint64_t word;
          std::memcpy(&word, units + i, 8);
          if ((word & 0x8080808080808080ull) != 0) break;
          std::memcpy(to, &word, 8);
          to += 8;
          i += 8;
          continue;
        } else if constexpr (sizeof(Unit) == 2) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
          // Units below 0x80 have no bit set above the seventh.
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                _mm_setzero_si128())) != 0xFFFF)
            break;
          bytes = _mm_packus_epi16(v, v);
        } else {
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 4));
          const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
          if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) !=
              0xFFFF)
            break;
          const __m128i words = _mm_packs_epi32(a, b);  // below 0x80: no saturation
          bytes = _mm_packus_epi16(words, words);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
#else
        std::uint32_t high = 0;
        for (std::size_t k = 0; k < 8; ++k) high |= units[i + k];
        if (high >= 0x80) break;
        for (std::size_t k = 0; k < 8; ++k) to[k] = static_cast<char>(units[i + k]);
#endif
        to += 8;
        i += 8;
      }
      while (i < n && (c = units[i]) < 0x80) {
        *to++ = static_cast<char>(c);
        ++i;
      }
      continue;
    }
    if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | (c >> 6));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return nullptr;
      *to++ = static_cast<char>(0xE0 | (c >> 12));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (c >> 18));
      *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    ++i;
  }
  return to;
}

}  // namespace

bool TextInput::encode() noexcept {
  if (!deferred_) return true;
  // A str is immutable and the caller holds it: its code points may be read
  // by any thread. (Only the allocation can fail, which ends the process, as
  // any other does here.)
  const auto n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str_));
  const void* data = PyUnicode_DATA(str_);
  const int kind = PyUnicode_KIND(str_);
  // Room for the widest encoding, not zeroed: only what is written is read.
  encoded_.reset(new char[n * (kind == PyUnicode_1BYTE_KIND ? 2 : kind == PyUnicode_2BYTE_KIND ? 3 : 4) + 1]);
  char* end = kind == PyUnicode_1BYTE_KIND   ? encode_units(static_cast<const Py_UCS1*>(data), n, encoded_.get())
              : kind == PyUnicode_2BYTE_KIND ? encode_units(static_cast<const Py_UCS2*>(data), n, encoded_.get())
                                             : encode_units(static_cast<const Py_UCS4*>(data), n, encoded_.get());
  if (end == nullptr) return false;
  bytes_ = std::string_view(encoded_.get(), static_cast<std::size_t>(end - encoded_.get()));
  deferred_ = false;
  return true;
}

void TextInput::refuse() const { refuse_surrogate(str_, what_); }

TextInput::~TextInput() {
  if (has_buffer_) PyBuffer_Release(&buffer_);
}

Py_ssize_t first_lone_surrogate(PyObject* text) noexcept {
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c >= 0xD800 && c <= 0xDFFF) return i;
  }
  return -1;
}

std::size_t code_points(std::string_view utf8) noexcept {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string refused(bool is_str, bool nul, std::size_t where) {
  if (is_str) return "the text holds a NUL character at index " + std::to_string(where);
  return (nul ? "the text holds a NUL byte at byte offset " : "the text is not well-formed UTF-8 at byte offset ") +
         std::to_string(where);
}

std::string refused_in(std::string_view text, std::size_t at, bool is_str) {
  // A str's UTF-8 is well-formed: only a NUL is refused, named by its index.
  const bool nul = at < text.size() && text[at] == '\0';
  return refused(is_str, nul, is_str ? code_points(text.substr(0, at)) : at) + " (" + line_and_column(text, at) + ")";
}

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ull;

#if defined(__SSE2__)
// Sixteen ASCII bytes at `p` as sixteen units at `to`.
template <class Unit>
void widen16(Unit* to, __m128i v) noexcept {
  if constexpr (sizeof(Unit) == 1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    if constexpr (sizeof(Unit) == 2) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), hi);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm_unpackhi_epi16(hi, zero));
    }
  }
}
#endif

template <class Unit>
void decode_into(Unit* to, const unsigned char* p, const unsigned char* end) noexcept {
  while (p != end) {
    if (end - p >= 8) {
      // ASCII, most of any text, eight bytes at a time, and up to the next
      // other character in one step.
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t high = word & high_bits;
#if defined(__SSE2__)
      // Within a run of ASCII, sixteen bytes widened in one step.
      if (high == 0 && end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(v) == 0) {
          widen16(to, v);
          to += 16;
          p += 16;
          continue;
        }
      }
#endif
      const int ascii = std::countr_zero(high) / 8;  // 8 for none
      for (int i = 0; i < ascii; ++i) to[i] = static_cast<Unit>(p[i]);
      to += ascii;
      p += ascii;
      if (ascii == 8) continue;
    } else if (*p < 0x80) {
      *to++ = static_cast<Unit>(*p++);
      continue;
    }
    // Other characters come in words (Cyrillic, Greek, CJK): decoded one
    // after another until the next ASCII byte.
    do {
      const unsigned c = *p;
      if (c < 0xE0) {
        if (std::endian::native == std::endian::little && end - p >= 8) {
          // Four two-byte characters in a word (Cyrillic, Greek, most of
          // the Latin beyond ASCII): each lead byte and the continuation
          // after it make a 16-bit lane, decoded all four at once.
          std::uint64_t word;
          std::memcpy(&word, p, 8);
          if ((word & 0xC0E0C0E0C0E0C0E0ull) == 0x80C080C080C080C0ull) {
            const std::uint64_t units =
                (word & 0x001F001F001F001Full) << 6 | (word >> 8 & 0x003F003F003F003Full);
            if constexpr (sizeof(Unit) == 2) {
              std::memcpy(to, &units, 8);
            } else {
              for (int i = 0; i < 4; ++i) to[i] = static_cast<Unit>(units >> (16 * i) & 0xFFFF);
            }
            to += 4;
            p += 8;
            continue;
          }
        }
        *to++ = static_cast<Unit>((c & 0x1F) << 6 | (p[1] & 0x3F));
        p += 2;
      } else if (c < 0xF0) {
        *to++ = static_cast<Unit>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        p += 3;
      } else {
        *to++ = static_cast<Unit>((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
        p += 4;
      }
    } while (p != end && *p >= 0x80);
  }
}

}  // namespace

void ShapeCounter::add(std::string_view utf8) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  bytes_ += n;
#if defined(__SSE2__)
  if (n >= 16) {
    // Sixteen bytes a step: continuation bytes (80 to BF, below C0 as
    // signed bytes) counted in a byte per lane, summed before one could
    // overflow, and the greatest byte per lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i below_c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    __m128i greatest = zero;
    std::size_t i = 0;
    while (i + 16 <= n) {
      __m128i counts = zero;
      const std::size_t stop = std::min(n - 15, i + 255 * 16);
      for (; i < stop; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(v, below_c0));
        greatest = _mm_max_epu8(greatest, v);
      }
      const __m128i sums = _mm_sad_epu8(counts, zero);
      continuations_ += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    if (i < n) {
      // The last bytes: the piece's last sixteen, of which those before `i`
      // are counted already.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
      const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, below_c0)));
      continuations_ += bit_count(bits >> (16 - (n - i)));
      greatest = _mm_max_epu8(greatest, v);
    }
    greatest = _mm_max_epu8(greatest, _mm_srli_si128(greatest, 8));
    greatest = _mm_max_epu8(greatest, _mm_srli_si128(greatest, 4));
    greatest = _mm_max_epu8(greatest, _mm_srli_si128(greatest, 2));
    greatest = _mm_max_epu8(greatest, _mm_srli_si128(greatest, 1));
    top_ = std::max(top_, static_cast<unsigned>(_mm_cvtsi128_si32(greatest)) & 0xFF);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    continuations_ += (p[i] & 0xC0) == 0x80;
    top_ = p[i] > top_ ? p[i] : top_;
  }
}

StrShape ShapeCounter::shape() const noexcept {
  // The greatest byte alone tells the width: a lead of C4 or above starts
  // U+0100 or beyond, F0 or above U+10000 or beyond (a continuation byte is
  // never above BF).
  StrShape m;
  m.length = bytes_ - continuations_;
  m.widest = top_ >= 0xF0 ? 0x10FFFF : top_ >= 0xC4 ? 0xFFFF : top_ >= 0x80 ? 0xFF : 0x7F;
  return m;
}

StrShape str_shape(std::string_view utf8) noexcept {
  ShapeCounter counter;
  counter.add(utf8);
  return counter.shape();
}

nb::str to_str(std::string_view utf8) { return to_str(utf8, str_shape(utf8)); }

nb::str to_str(std::string_view utf8, StrShape shape) {
  // vorn's output is well-formed UTF-8: the str's length and its kind (the
  // width CPython stores it in) follow from one pass over the bytes, without
  // the checks of a general decoder.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  if (n == 1 && p[0] < 0x80) {
    // CPython keeps one str of each ASCII character: no new object.
    return nb::steal<nb::str>(PyUnicode_FromOrdinal(p[0]));
  }
  const Py_UCS4 widest = shape.widest;
  const std::size_t length = shape.length;
  PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(length), widest);
  if (s == nullptr) throw nb::python_error();
  void* data = PyUnicode_DATA(s);
  auto fill = [&] {
    switch (PyUnicode_KIND(s)) {
      case PyUnicode_1BYTE_KIND:
        if (widest == 0x7F) {
          std::memcpy(data, p, n);
        } else {
          decode_into(static_cast<Py_UCS1*>(data), p, p + n);
        }
        break;
      case PyUnicode_2BYTE_KIND: decode_into(static_cast<Py_UCS2*>(data), p, p + n); break;
      default: decode_into(static_cast<Py_UCS4*>(data), p, p + n); break;
    }
  };
  if (n >= release_gil_from) {
    nb::gil_scoped_release released;
    fill();
  } else {
    fill();
  }
  return nb::steal<nb::str>(s);
}

}  // namespace vorn::py
