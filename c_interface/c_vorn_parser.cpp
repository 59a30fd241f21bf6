// The two exported entry points.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "../build/x86/vorn.h"
#include "../core/src/lib/scan.hpp"
#include "../core/src/lib/utf8.hpp"
#include "c_records.hpp"

namespace vorn::c_api {

namespace {

// One character of `n` (1 to 4) bytes as a C string, copied with fixed-size
// moves rather than a call to memcpy.
char* char_string(const char* s, std::size_t n) noexcept {
  char* c = static_cast<char*>(checked_malloc(n + 1));
  switch (n) {
    case 4:
      std::memcpy(c, s, 4);
      break;
    case 3:
      std::memcpy(c, s, 2);
      c[2] = s[2];
      break;
    case 2:
      std::memcpy(c, s, 2);
      break;
    default:
      c[0] = s[0];
      break;
  }
  c[n] = '\0';
  return c;
}

// What an empty result points to: never dereferenced, never freed, but not
// NULL, so callers can tell an empty document from rejected input.
const CVobj no_records{};

// Builds the records as the scanner finds the objects, so no second copy of
// the document's objects ever exists beside them. The array is allocated once
// and never grown or shrunk by copying, which would hold two arrays at once.
struct RecordBuilder {
  CVobj* records = nullptr;
  std::size_t len = 0;
  std::size_t capacity = 0;

  // Room for the most objects `text` can yield (a third more than its
  // bytes), known without reading it: the pages past the objects it really
  // holds are never touched, so they take address space but no memory, and
  // no pass is needed to count the objects. Where that much address space is
  // refused, a first pass counts them and the array gets their exact number.
  explicit RecordBuilder(std::string_view text) noexcept {
    std::size_t objects = max_objects(text);
    if (objects == 0) return;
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

  // Room for `count` more records. The bound holds for every text and the
  // count comes from the same scan of the same text, so this never fails;
  // were it to, stopping beats writing past the array.
  CVobj* take(std::size_t count) noexcept {
    if (count > capacity - len) [[unlikely]] std::abort();
    CVobj* at = records + len;
    len += count;
    return at;
  }
  void push(CVobj r) noexcept { *take(1) = r; }

  // Most objects of most documents are plain characters: they come here a
  // run at a time, and each becomes its own small string without a general
  // copy.
  void on_plain(std::string_view run, Range, std::size_t chars) noexcept {
    CVobj* out = take(chars);
    const char* s = run.data();
    if (chars == run.size()) {
      for (std::size_t i = 0; i < chars; ++i) {
        char* c = static_cast<char*>(checked_malloc(2));
        c[0] = s[i];
        c[1] = '\0';
        out[i] = record(VobjType::CHAR, CDataTag_Char, c);
      }
      return;
    }
    for (std::size_t i = 0, p = 0; i < chars; ++i) {
      const std::size_t n = utf8_char_length(static_cast<unsigned char>(s[p]));
      out[i] = record(VobjType::CHAR, CDataTag_Char, char_string(s + p, n));
      p += n;
    }
  }
  void on_char(std::string_view ch, Range) noexcept {
    push(record(VobjType::CHAR, CDataTag_Char, copy_string(ch)));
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
    return CVobjArray{records, len};
  }
};

}  // namespace

CVobjArray parse_valid(std::string_view text) noexcept {
  try {
    RecordBuilder builder(text);
    vorn::scan_valid(text, builder);
    return builder.finish();
  } catch (...) {
    // The scanner itself allocates nothing; this only guards the boundary.
    out_of_memory();
  }
}

}  // namespace vorn::c_api

extern "C" CVobjArray vorn_parse(const char* text) {
  if (text == nullptr) return CVobjArray{nullptr, 0};
  const std::string_view doc(text, std::strlen(text));
  if (vorn::utf8_first_invalid(doc) != std::string_view::npos) return CVobjArray{nullptr, 0};
  return vorn::c_api::parse_valid(doc);
}

extern "C" void vorn_free_array(CVobjArray array) {
  if (array.ptr == nullptr || array.len == 0) return;
  for (uintptr_t i = 0; i < array.len; ++i) {
    const CVobj& r = array.ptr[i];
    // Strings, most records by far, without a call per record.
    if (r.data.tag == CDataTag_Char || r.data.tag == CDataTag_Text) {
      std::free(r.data.value.text);
    } else {
      vorn::c_api::free_record(r);
    }
  }
  std::free(array.ptr);
}
