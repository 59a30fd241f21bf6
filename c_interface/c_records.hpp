// Building the C records that cross the library boundary. Every string and
// data record is its own malloc'd block; running out of memory aborts, since
// no partial array may ever reach a caller.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "../build/x86/vorn.h"
#include "../core/src/lib/lines.hpp"
#include "../core/src/lib/vobj.hpp"

namespace vorn::c_api {

[[noreturn]] void out_of_memory() noexcept;

// malloc that never returns NULL. Inline: the builder calls it once per
// object, millions of times for a large document.
inline void* checked_malloc(std::size_t size) noexcept {
  void* p = std::malloc(size);
  if (p == nullptr) [[unlikely]]
    out_of_memory();
  return p;
}

// A NUL-terminated copy of `s`, which must hold no NUL byte (true of every
// piece of a text that passed the parser's input check).
inline char* copy_string(std::string_view s) noexcept {
  char* out = static_cast<char*>(checked_malloc(s.size() + 1));
  // An empty view may have no data pointer, and memcpy must not see a null
  // pointer even for zero bytes.
  if (!s.empty()) std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return out;
}

// A NUL-terminated copy of `s`. A string that holds a NUL byte cannot be
// told apart from a shorter one in C, so it becomes the empty string.
char* c_string(std::string_view s) noexcept;

// Records for each kind of payload, taking strings already made (each its
// own block, NUL-terminated) and owning them from then on.
inline CVobj record(VobjType type, unsigned tag, void* payload) noexcept {
  CVobj r;
  r.vobj_type = static_cast<unsigned>(type);
  r.data.tag = tag;
  r.data.value.text = static_cast<char*>(payload);
  return r;
}
inline CVobj none_record(VobjType type) noexcept { return record(type, CDataTag_None, nullptr); }
inline CVobj text_record(VobjType type, char* text) noexcept {
  return record(type, CDataTag_Text, text);
}
CVobj link_record(VobjType type, char* alt, char* url) noexcept;
CVobj header_record(std::uint8_t level, char* content) noexcept;
CVobj code_block_record(char* language, char* code) noexcept;
// A NOTE, WARNING or CODEBLOCK whose text may have to be joined from the
// document's lines; the text must hold no NUL byte.
CVobj block_record(VobjType type, const BlockText& text) noexcept;

// Converts one parser object into its record, consuming it.
CVobj convert_vobj(Vobj&& object) noexcept;

// How the record array is first sized (see RecordBuilder): a guess, grown
// as needed (vorn_parse: a program may parse many documents, and the block
// is reused from the heap call after call), or the bound, never grown (the
// vorn tool: one document a process, never two arrays at once).
enum class ArraySizing { estimate, bound };

// The records of a text already known to be well-formed UTF-8 without NUL
// bytes: vorn_parse after its check, and the vorn tool, which checks the text
// itself to name the offset of what it refuses, so that it is read once.
CVobjArray parse_valid(std::string_view text, ArraySizing sizing = ArraySizing::estimate) noexcept;

// Releases what one record owns (not the record itself).
void free_record(const CVobj& record) noexcept;

}  // namespace vorn::c_api
