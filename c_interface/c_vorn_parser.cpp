// The two exported entry points.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "../build/x86/vorn.h"
#include "../core/src/lib/scan.hpp"
#include "../core/src/lib/utf8.hpp"
#include "c_records.hpp"

namespace vorn::c_api {

namespace {

// The string of one ASCII character: two stores, no copy call.
char* byte_string(char c) noexcept {
  char* s = static_cast<char*>(checked_malloc(2));
  s[0] = c;
  s[1] = '\0';
  return s;
}

// The string of one wide character (2 to 4 bytes) of a well-formed text,
// whose bytes are read as the little-endian word `word` (the character's
// bytes, then whatever follows). The word is cut after the character, so the
// byte after it is the terminator, and three fixed stores that all land in the
// block write the whole string, whatever its width: no branch on the width,
// which changes from one character to the next in mixed text.
char* wide_char_string(std::uint32_t word, std::size_t& length) noexcept {
  const unsigned lead = word & 0xFF;
  length = 1 + (lead >= 0xC0) + (lead >= 0xE0) + (lead >= 0xF0);
  const std::uint64_t value = word & ((std::uint64_t{1} << (8 * length)) - 1);
  char* c = static_cast<char*>(checked_malloc(length + 1));
  const auto head = static_cast<std::uint16_t>(value);                        // bytes 0, 1
  const auto tail = static_cast<std::uint16_t>(value >> (8 * (length - 1)));  // the last, then NUL
  std::memcpy(c, &head, 2);
  c[2] = static_cast<char>(value >> 16);  // the third byte, or the NUL of a 2-byte character
  std::memcpy(c + length - 1, &tail, 2);
  return c;
}

// What an empty result points to: never dereferenced, never freed, but not
// NULL, so callers can tell an empty document from rejected input.
const CVobj no_records{};

// Builds the records as the scanner finds the objects, so no second copy of
// the document's objects ever exists beside them.
struct RecordBuilder {
  CVobj* records = nullptr;
  std::size_t len = 0;
  std::size_t capacity = 0;
  std::size_t most = 0;  // the most records the text can yield

  // ArraySizing::estimate (vorn_parse): a first guess of a sixth of the
  // bytes, about what markup-heavy text yields (some 7 bytes an object), so
  // such a document is built without growing. Asking for much less than the
  // bound is what matters: glibc serves a block of a size it has seen freed
  // from the heap it keeps, while the bound, many times the array, would be
  // mapped fresh on every call and take a page fault for each 4 KiB written.
  // Prose yields about an object a byte: its array grows by realloc, once,
  // to the bound.
  //
  // ArraySizing::bound (the vorn tool, one document a process): room for the
  // most objects up front (a third more than the bytes), known without
  // reading the text. The pages past the records written are never touched,
  // so they take address space but no memory, and the array is never grown
  // or copied (an allocator that copies to grow would hold two arrays at
  // once). Where that much address space is refused, a first pass counts the
  // objects and the array gets their exact number.
  RecordBuilder(std::string_view text, ArraySizing sizing) noexcept : most(max_objects(text)) {
    if (most == 0) return;
    if (sizing == ArraySizing::estimate) {
      capacity = std::min(most, text.size() / 6 + 64);
      records = static_cast<CVobj*>(checked_malloc(capacity * sizeof(CVobj)));
      return;
    }
    std::size_t objects = most;
    if (objects <= SIZE_MAX / sizeof(CVobj)) {
      records = static_cast<CVobj*>(std::malloc(objects * sizeof(CVobj)));
    }
    if (records == nullptr) {
      objects = count_objects(text);
      if (objects == 0) return;
      records = static_cast<CVobj*>(checked_malloc(objects * sizeof(CVobj)));
    }
    capacity = objects;
  }

  // Room for the most records the text can yield: an array that outgrows
  // the guess grows once. The pages past the records written are never
  // touched, and a block taken from the heap is copied when it grows, so
  // growing step by step would copy it several times.
  void grow(std::size_t count) noexcept {
    // The bound holds for every text and the count comes from the same scan
    // of the same text, so this never fails; were it to, stopping beats
    // writing past the array.
    if (count > most - len) std::abort();
    auto* more = static_cast<CVobj*>(std::realloc(records, most * sizeof(CVobj)));
    if (more == nullptr) out_of_memory();
    records = more;
    capacity = most;
  }

  // Room for `count` more records.
  CVobj* take(std::size_t count) noexcept {
    if (count > capacity - len) [[unlikely]]
      grow(count);
    CVobj* at = records + len;
    len += count;
    return at;
  }
  void push(CVobj r) noexcept { *take(1) = r; }

  // Most objects of most documents are plain characters: they come here a
  // run at a time, and each becomes its own small string without a general
  // copy. Runs with escapes in them drop each escaping backslash.
  void on_plain(std::string_view run, Range, std::size_t chars) noexcept {
    add_chars<false>(run, chars);
  }
  void on_escaped_run(std::string_view run, Range, std::size_t chars) noexcept {
    add_chars<true>(run, chars);
  }
  template <bool Escapes>
  void add_chars(std::string_view run, std::size_t chars) noexcept {
    CVobj* out = take(chars);
    const char* s = run.data();
    if (chars == run.size()) {
      for (std::size_t i = 0; i < chars; ++i)
        out[i] = record(VobjType::CHAR, CDataTag_Char, byte_string(s[i]));
      return;
    }
    std::size_t i = 0;
    std::size_t p = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Four bytes at a time while they lie inside the run. ASCII, most
      // characters even in mixed text, stays on a predicted branch.
      for (; i < chars && run.size() - p >= (Escapes ? 5u : 4u); ++i) {
        if constexpr (Escapes) p += s[p] == '\\';
        std::uint32_t word;
        std::memcpy(&word, s + p, 4);
        char* c;
        if ((word & 0x80) == 0) {
          c = byte_string(s[p]);
          p += 1;
        } else {
          std::size_t n;
          c = wide_char_string(word, n);
          p += n;
        }
        out[i] = record(VobjType::CHAR, CDataTag_Char, c);
      }
    }
    for (; i < chars; ++i) {
      if constexpr (Escapes) p += s[p] == '\\';
      const std::size_t n = utf8_char_length(static_cast<unsigned char>(s[p]));
      out[i] = record(VobjType::CHAR, CDataTag_Char, copy_string(run.substr(p, n)));
      p += n;
    }
  }
  // An escaped character: most are ASCII (\* or \_), made like the plain ones.
  void on_char(std::string_view ch, Range) noexcept {
    push(record(VobjType::CHAR, CDataTag_Char,
                ch.size() == 1 ? byte_string(ch[0]) : copy_string(ch)));
  }
  void on_text(VobjType type, std::string_view text, Range) noexcept {
    push(text_record(type, copy_string(text)));
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) noexcept {
    push(link_record(type, copy_string(alt), copy_string(url)));
  }
  void on_header(std::uint8_t level, std::string_view content, Range) noexcept {
    push(header_record(level, copy_string(content)));
  }
  void on_block(VobjType type, BlockText text, Range) noexcept { push(block_record(type, text)); }
  void on_rule(Range) noexcept { push(none_record(VobjType::HR)); }
  void on_newline(Range) noexcept { push(none_record(VobjType::NL)); }

  CVobjArray finish() noexcept {
    if (len == 0) {
      std::free(records);
      return CVobjArray{const_cast<CVobj*>(&no_records), 0};
    }
    // The array keeps its size, grown or not. Past the records written its
    // pages were never touched, so they hold no memory, only address space;
    // fitting it to them would buy nothing, and an allocator that shrinks a
    // large block by copying it (mimalloc does) made vorn_parse take 1.45
    // times its floor for that copy alone. One that never grew, freed at its
    // size, is also what the next call on a like document gets back.
    return CVobjArray{records, len};
  }
};

}  // namespace

CVobjArray parse_valid(std::string_view text, ArraySizing sizing) noexcept {
  try {
    RecordBuilder builder(text, sizing);
    vorn::scan_valid(text, builder);
    return builder.finish();
  } catch (...) {
    // The scanner itself allocates nothing; this only guards the boundary.
    out_of_memory();
  }
}

}  // namespace vorn::c_api

namespace vorn::c_api {
namespace {

// The text up to its NUL, if those bytes are well-formed UTF-8. The length
// and the check come from one pass: a block is looked through for the NUL
// and checked while it is still in the nearest cache, instead of reading the
// whole text once for strlen and again for the check.
std::optional<std::string_view> checked_text(const char* text) noexcept {
  constexpr std::size_t block = 16 * 1024;
  std::size_t pos = 0;
  for (;;) {
    // memchr reads as if one byte at a time and stops at the first match, so
    // a bound past the end of the string never reads beyond its NUL.
    const void* nul = std::memchr(text + pos, '\0', block);
    std::size_t end = nul != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                          : pos + block;
    if (nul == nullptr) {
      // No NUL in the block, so text[end] is still part of the string. The
      // next block starts on the byte that starts the character that
      // reaches across, so each is checked whole; where none does within
      // three bytes the text is ill-formed there, and either block says so.
      const std::size_t floor = end - 3;
      while (end > floor && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    if (utf8_first_invalid(std::string_view(text + pos, end - pos)) != std::string_view::npos) {
      return std::nullopt;
    }
    if (nul != nullptr) return std::string_view(text, end);
    pos = end;
  }
}

}  // namespace
}  // namespace vorn::c_api

extern "C" CVobjArray vorn_parse(const char* text) {
  if (text == nullptr) return CVobjArray{nullptr, 0};
  const std::optional<std::string_view> doc = vorn::c_api::checked_text(text);
  if (!doc) return CVobjArray{nullptr, 0};
  return vorn::c_api::parse_valid(*doc);
}

extern "C" void vorn_free_array(CVobjArray array) {
  if (array.ptr == nullptr || array.len == 0) return;
  // The array goes before the blocks of the last record that owns any (line
  // ends and rules own none). Those were allocated last, so they lie at the
  // heap's end, and while they are held, the space that the array and the
  // other blocks leave cannot join the heap's free end. glibc gives back a
  // free end that has grown past its trimming threshold, and a program that
  // parses large documents one after another would then map that memory
  // afresh on every call and take a page fault for each 4 KiB it writes.
  uintptr_t held = array.len - 1;
  while (held > 0 && array.ptr[held].data.tag == CDataTag_None) --held;
  auto release = [&array](uintptr_t from, uintptr_t to) {
    for (uintptr_t i = from; i < to; ++i) {
      const CVobj& r = array.ptr[i];
      // Strings, most records by far, without a call per record.
      if (r.data.tag == CDataTag_Char || r.data.tag == CDataTag_Text) {
        std::free(r.data.value.text);
      } else {
        vorn::c_api::free_record(r);
      }
    }
  };
  release(0, held);
  release(held + 1, array.len);
  const CVobj last = array.ptr[held];
  std::free(array.ptr);
  vorn::c_api::free_record(last);
}
