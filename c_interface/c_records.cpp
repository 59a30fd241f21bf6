#include "c_records.hpp"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <variant>

namespace vorn::c_api {

namespace {

constexpr unsigned type_code(VobjType type) noexcept { return static_cast<unsigned>(type); }

// convert_vobj below names one case per payload variant.
static_assert(std::variant_size_v<VobjData> == 6);

template <class T>
T* new_block() noexcept {
  return static_cast<T*>(checked_malloc(sizeof(T)));
}

CVobj record(VobjType type, unsigned tag) noexcept {
  CVobj r;
  r.vobj_type = type_code(type);
  r.data.tag = tag;
  r.data.value.text = nullptr;
  return r;
}

char* c_string_of_size(std::size_t size) noexcept {
  char* s = static_cast<char*>(checked_malloc(size + 1));
  s[size] = '\0';
  return s;
}

CVobj string_record(VobjType type, unsigned tag, char* text) noexcept {
  CVobj r = record(type, tag);
  r.data.value.text = text;
  return r;
}

CVobj code_block_of(char* language, char* code) noexcept {
  CVobj r = record(VobjType::CODEBLOCK, CDataTag_CodeBlock);
  auto* data = new_block<CCodeBlockData>();
  data->language = language;
  data->code = code;
  r.data.value.code_block = data;
  return r;
}

}  // namespace

void out_of_memory() noexcept { std::abort(); }

void* checked_malloc(std::size_t size) noexcept {
  void* p = std::malloc(size);
  if (p == nullptr) out_of_memory();
  return p;
}

char* c_string(std::string_view s) noexcept {
  // An empty view may have no data pointer at all, and memchr and memcpy
  // must not see a null pointer even for zero bytes.
  if (s.empty() || std::memchr(s.data(), '\0', s.size()) != nullptr) return c_string_of_size(0);
  char* out = c_string_of_size(s.size());
  std::memcpy(out, s.data(), s.size());
  return out;
}

CVobj none_record(VobjType type) noexcept { return record(type, CDataTag_None); }

CVobj char_record(std::string_view ch) noexcept {
  if (ch.size() == 1 && ch[0] != '\0') {
    // Most characters are one byte: no need for the general copy.
    char* s = c_string_of_size(1);
    s[0] = ch[0];
    return string_record(VobjType::CHAR, CDataTag_Char, s);
  }
  return string_record(VobjType::CHAR, CDataTag_Char, c_string(ch));
}

CVobj text_record(VobjType type, std::string_view text) noexcept {
  return string_record(type, CDataTag_Text, c_string(text));
}

CVobj link_record(VobjType type, std::string_view alt, std::string_view url) noexcept {
  CVobj r = record(type, CDataTag_ImageVideoURL);
  auto* data = new_block<CImageVideoURLData>();
  data->url = c_string(url);
  data->alt = c_string(alt);
  r.data.value.image_video = data;
  return r;
}

CVobj header_record(std::uint8_t level, std::string_view content) noexcept {
  CVobj r = record(VobjType::HEADER, CDataTag_Header);
  auto* data = new_block<CHeaderData>();
  data->level = level;
  data->content = c_string(content);
  r.data.value.header = data;
  return r;
}

CVobj code_block_record(std::string_view language, std::string_view code) noexcept {
  return code_block_of(c_string(language), c_string(code));
}

CVobj block_record(VobjType type, const BlockText& text) noexcept {
  char* joined;
  if (text.is_raw()) {
    joined = c_string(text.raw);
  } else {
    const std::size_t size = text.size();
    joined = c_string_of_size(size);
    text.copy_to(joined);
    if (std::memchr(joined, '\0', size) != nullptr) joined[0] = '\0';
  }
  if (type == VobjType::CODEBLOCK) return code_block_of(c_string(code_block_language), joined);
  return string_record(type, CDataTag_Text, joined);
}

CVobj convert_vobj(Vobj&& object) noexcept {
  const VobjType type = object.vobj_type;
  CVobj r = std::visit(
      [type](auto& payload) -> CVobj {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, None>) {
          return none_record(type);
        } else if constexpr (std::is_same_v<P, Char>) {
          return string_record(type, CDataTag_Char, c_string(payload.text));
        } else if constexpr (std::is_same_v<P, Text>) {
          return text_record(type, payload.text);
        } else if constexpr (std::is_same_v<P, ImageVideoUrl>) {
          return link_record(type, payload.alt, payload.url);
        } else if constexpr (std::is_same_v<P, CodeBlock>) {
          CVobj c = code_block_record(payload.language, payload.code);
          c.vobj_type = type_code(type);
          return c;
        } else {
          CVobj c = header_record(payload.level, payload.content);
          c.vobj_type = type_code(type);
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
