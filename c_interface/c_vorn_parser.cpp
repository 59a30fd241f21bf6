// The two exported entry points.

#include <cstdlib>
#include <cstring>
#include <exception>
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
// the document's objects ever exists beside them.
//
// The array is sized once for the most objects the text can yield. Pages of
// it that are never written are never touched, so the unused part costs
// address space, not memory; finish() gives it back. Growing by copying
// would hold two arrays at once.
struct RecordBuilder {
  CVobj* records = nullptr;
  std::size_t len = 0;
  std::size_t capacity = 0;

  explicit RecordBuilder(std::string_view doc) noexcept {
    if (doc.empty()) return;
    // A system that refuses so much address space still gets its chance to
    // hold the records themselves: then the array grows as it fills.
    for (std::size_t n = max_objects(doc); n > 0 && !try_reserve(n); n /= 2) {
    }
  }

  bool try_reserve(std::size_t n) noexcept {
    if (n > SIZE_MAX / sizeof(CVobj)) return false;
    auto* grown = static_cast<CVobj*>(std::realloc(records, n * sizeof(CVobj)));
    if (grown == nullptr) return false;
    records = grown;
    capacity = n;
    return true;
  }

  CVobj& push() noexcept {
    if (len == capacity) [[unlikely]] {
      if (!try_reserve(capacity < 128 ? 256 : capacity * 2)) out_of_memory();
    }
    return records[len++];
  }

  void on_char(std::string_view ch) noexcept { push() = char_record(ch); }
  void on_text(VobjType type, std::string_view text) noexcept { push() = text_record(type, text); }
  void on_link(VobjType type, std::string_view alt, std::string_view url) noexcept {
    push() = link_record(type, alt, url);
  }
  void on_header(std::uint8_t level, std::string_view content) noexcept {
    push() = header_record(level, content);
  }
  void on_block(VobjType type, BlockText text) noexcept { push() = block_record(type, text); }
  void on_rule() noexcept { push() = none_record(VobjType::HR); }
  void on_newline() noexcept { push() = none_record(VobjType::NL); }

  // The array holds exactly `len` records.
  CVobjArray finish() noexcept {
    if (len == 0) {
      std::free(records);
      return CVobjArray{const_cast<CVobj*>(&no_records), 0};
    }
    if (len < capacity) {
      auto* exact = static_cast<CVobj*>(std::realloc(records, len * sizeof(CVobj)));
      if (exact != nullptr) records = exact;
    }
    return CVobjArray{records, len};
  }
};

}  // namespace

}  // namespace vorn::c_api

extern "C" CVobjArray vorn_parse(const char* text) {
  using namespace vorn::c_api;
  if (text == nullptr) return CVobjArray{nullptr, 0};
  const std::string_view doc(text, std::strlen(text));
  if (vorn::utf8_first_invalid(doc) != std::string_view::npos) return CVobjArray{nullptr, 0};
  try {
    RecordBuilder builder(doc);
    vorn::scan(doc, builder);
    return builder.finish();
  } catch (...) {
    // The scanner itself allocates nothing; this only guards the boundary.
    out_of_memory();
  }
}

extern "C" void vorn_free_array(CVobjArray array) {
  if (array.ptr == nullptr || array.len == 0) return;
  for (uintptr_t i = 0; i < array.len; ++i) vorn::c_api::free_record(array.ptr[i]);
  std::free(array.ptr);
}
