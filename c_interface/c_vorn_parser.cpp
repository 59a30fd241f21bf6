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

  // Room for the most objects `text` can yield (about one per byte): the
  // pages past the objects it really holds are never touched, so they take
  // address space but no memory, and no pass is needed to count the objects.
  // Where that much address space is refused, a first pass counts them and
  // the array gets their exact number.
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

  CVobj& push() noexcept {
    // The bound holds for every text and the count comes from the same scan
    // of the same text, so this never holds; were it to, stopping beats
    // writing past the array.
    if (len == capacity) [[unlikely]] std::abort();
    return records[len++];
  }

  void on_char(std::string_view ch, Range) noexcept { push() = char_record(ch); }
  void on_text(VobjType type, std::string_view text, Range) noexcept { push() = text_record(type, text); }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) noexcept {
    push() = link_record(type, alt, url);
  }
  void on_header(std::uint8_t level, std::string_view content, Range) noexcept {
    push() = header_record(level, content);
  }
  void on_block(VobjType type, BlockText text, Range) noexcept { push() = block_record(type, text); }
  void on_rule(Range) noexcept { push() = none_record(VobjType::HR); }
  void on_newline(Range) noexcept { push() = none_record(VobjType::NL); }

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
    vorn::scan(text, builder);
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
  for (uintptr_t i = 0; i < array.len; ++i) vorn::c_api::free_record(array.ptr[i]);
  std::free(array.ptr);
}
