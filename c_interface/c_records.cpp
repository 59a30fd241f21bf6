/*
 * Turns document objects into the malloc'd records of the C interface and releases what those
 * records own. The small builders take over finished strings, block_record first makes one from a
 * block's text, and convert_vobj copies the strings out of a C++ object and hands them to the same
 * builders. free_record goes by the tag alone, so the tag a builder sets must match the payload it
 * stores.
 */
#include "c_records.hpp"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <variant>

namespace vorn::c_api {

namespace {

// convert_vobj below names one case per payload variant.
static_assert(std::variant_size_v<VobjData> == 6);

// The block comes back uninitialised, so the caller must set every field before the record is used
// or freed.
template <class T>
T* new_block() noexcept {
  return static_cast<T*>(checked_malloc(sizeof(T)));
}

}  // namespace

void out_of_memory() noexcept { std::abort(); }

// The empty check comes first because an empty view may carry a null pointer, which memchr must
// not get.
char* c_string(std::string_view s) noexcept {
  if (!s.empty() && std::memchr(s.data(), '\0', s.size()) != nullptr) return copy_string({});
  return copy_string(s);
}

// Takes alt before url, the reverse of the struct's order; both are char*, so swapped arguments
// would still compile.
CVobj link_record(VobjType type, char* alt, char* url) noexcept {
  auto* data = new_block<CImageVideoURLData>();
  data->url = url;
  data->alt = alt;
  return record(type, CDataTag_ImageVideoURL, data);
}

CVobj header_record(std::uint8_t level, char* content) noexcept {
  auto* data = new_block<CHeaderData>();
  data->level = level;
  data->content = content;
  return record(VobjType::HEADER, CDataTag_Header, data);
}

CVobj code_block_record(char* language, char* code) noexcept {
  auto* data = new_block<CCodeBlockData>();
  data->language = language;
  data->code = code;
  return record(VobjType::CODEBLOCK, CDataTag_CodeBlock, data);
}

CVobj block_record(VobjType type, const BlockText& text) noexcept {
  char* joined;
  if (text.is_raw()) {
    joined = copy_string(text.raw);
  } else {
    // copy_to adds no terminator here: for a size of 6, 7 bytes are allocated and the NUL goes to
    // index 6.
    const std::size_t size = text.size();
    joined = static_cast<char*>(checked_malloc(size + 1));
    text.copy_to(joined);
    joined[size] = '\0';
  }
  if (type == VobjType::CODEBLOCK)
    return code_block_record(copy_string(code_block_language), joined);
  return text_record(type, joined);
}

CVobj convert_vobj(Vobj&& object) noexcept {
  const VobjType type = object.vobj_type;
  CVobj r = std::visit(
      [type](auto& payload) -> CVobj {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, None>) {
          return none_record(type);
        } else if constexpr (std::is_same_v<P, Char>) {
          return record(type, CDataTag_Char, c_string(payload.text));
        } else if constexpr (std::is_same_v<P, Text>) {
          return text_record(type, c_string(payload.text));
        } else if constexpr (std::is_same_v<P, ImageVideoUrl>) {
          return link_record(type, c_string(payload.alt), c_string(payload.url));
        } else if constexpr (std::is_same_v<P, CodeBlock>) {
          CVobj c = code_block_record(c_string(payload.language), c_string(payload.code));
          // The builder stamped CODEBLOCK; the object's own type replaces it, so type and payload
          // stay independent.
          c.vobj_type = static_cast<unsigned>(type);
          return c;
        } else {
          // Header arrives here by elimination; the static_assert above stops a seventh payload
          // from slipping in.
          CVobj c = header_record(payload.level, c_string(payload.content));
          c.vobj_type = static_cast<unsigned>(type);
          return c;
        }
      },
      object.data);
  object = Vobj{};
  return r;
}

void free_record(const CVobj& record) noexcept {
  const CDataUnion& v = record.data.value;
  switch (record.data.tag) {
    case CDataTag_Char:
    case CDataTag_Text:
      std::free(v.text);
      break;
    case CDataTag_ImageVideoURL:
      if (v.image_video != nullptr) {
        // The strings go before the struct that holds their pointers.
        std::free(v.image_video->url);
        std::free(v.image_video->alt);
        std::free(v.image_video);
      }
      break;
    case CDataTag_CodeBlock:
      if (v.code_block != nullptr) {
        std::free(v.code_block->language);
        std::free(v.code_block->code);
        std::free(v.code_block);
      }
      break;
    case CDataTag_Header:
      if (v.header != nullptr) {
        std::free(v.header->content);
        std::free(v.header);
      }
      break;
    default:
      break;
  }
}

}  // namespace vorn::c_api
