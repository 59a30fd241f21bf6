#include "record_writer.hpp"

#include <cstring>

#include "base64.hpp"

namespace vorn::cli {

namespace {

constexpr std::string_view type_names[] = {
    "NL",    "CHAR",       "ITALIC",    "BOLD",  "EMPHASIS", "STRIKETHROUGH",
    "UNDERLINE", "URL",    "EMOJI",     "INLINECODE", "CODEBLOCK", "IMAGE",
    "VIDEO", "HEADER",     "HR",        "NOTE",  "WARNING",
};

// Base64 goes out in pieces of this many input bytes, so a value of any size
// passes through the fixed buffer.
constexpr std::size_t base64_piece = 3 * 16384;

void put_value(OutputBuffer& out, std::string_view key, const char* value) noexcept {
  out.put(key);
  std::string_view rest(value, std::strlen(value));
  do {
    const std::string_view piece = rest.substr(0, base64_piece);
    rest.remove_prefix(piece.size());
    out.commit(base64_encode(piece, out.reserve(base64_size(piece.size()))));
  } while (!rest.empty());
  out.put("\n");
}

void put_level(OutputBuffer& out, unsigned level) noexcept {
  char digits[16];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + level % 10);
    level /= 10;
  } while (level != 0);
  out.put("LEVEL=");
  out.put(std::string_view(p, static_cast<std::size_t>(end - p)));
  out.put("\n");
}

void write_record(const CVobj& r, OutputBuffer& out) noexcept {
  if (r.vobj_type >= std::size(type_names)) return;
  out.put("TYPE=");
  out.put(type_names[r.vobj_type]);
  out.put("\n");
  const CDataUnion& v = r.data.value;
  switch (r.vobj_type) {
    case CVobjType_NL:
    case CVobjType_HR:
      break;
    case CVobjType_CHAR:
      put_value(out, "CHAR=", v.text);
      break;
    case CVobjType_URL:
    case CVobjType_IMAGE:
    case CVobjType_VIDEO:
      put_value(out, "ALT=", v.image_video->alt);
      put_value(out, "URL=", v.image_video->url);
      break;
    case CVobjType_EMOJI:
      put_value(out, "NAME=", v.text);
      break;
    case CVobjType_INLINECODE:
      put_value(out, "CODE=", v.text);
      break;
    case CVobjType_CODEBLOCK:
      put_value(out, "LANGUAGE=", v.code_block->language);
      put_value(out, "CODE=", v.code_block->code);
      break;
    case CVobjType_HEADER:
      put_level(out, v.header->level);
      put_value(out, "TEXT=", v.header->content);
      break;
    default:  // the spans, NOTE and WARNING
      put_value(out, "TEXT=", v.text);
      break;
  }
  out.put("\n");
}

}  // namespace

OutputBuffer::~OutputBuffer() { delete[] buffer_; }

void OutputBuffer::put(std::string_view s) noexcept {
  while (!s.empty()) {
    if (used_ == capacity) flush();
    const std::size_t n = s.size() < capacity - used_ ? s.size() : capacity - used_;
    std::memcpy(buffer_ + used_, s.data(), n);
    used_ += n;
    s.remove_prefix(n);
  }
}

bool OutputBuffer::flush() noexcept {
  if (!failed_ && used_ > 0) failed_ = !sink_(context_, std::string_view(buffer_, used_));
  used_ = 0;
  return !failed_;
}

void write_records(const CVobjArray& array, OutputBuffer& out) noexcept {
  for (uintptr_t i = 0; i < array.len && !out.failed(); ++i) write_record(array.ptr[i], out);
}

}  // namespace vorn::cli
