/*
 * Turns parsed records into lines of text, gathered in a fixed buffer that empties into a sink.
 * For each record, lines_of picks the type line, level and values, and write_record adds up an
 * upper bound of their size. A record within the buffer's capacity is encoded in one reserved
 * stretch; a larger one goes out line by line, its values in pieces. Once the sink fails,
 * write_records stops at the next record. The caller must call flush() at the end, because the
 * destructor only frees the buffer.
 */
#include "record_writer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base64.hpp"

namespace vorn::cli {

namespace {

// Indexed by the type code, so the order must stay that of the CVobjType codes, from 0 to 16.
constexpr std::string_view type_lines[] = {
    "TYPE=NL\n",        "TYPE=CHAR\n",          "TYPE=ITALIC\n",    "TYPE=BOLD\n",
    "TYPE=EMPHASIS\n",  "TYPE=STRIKETHROUGH\n", "TYPE=UNDERLINE\n", "TYPE=URL\n",
    "TYPE=EMOJI\n",     "TYPE=INLINECODE\n",    "TYPE=CODEBLOCK\n", "TYPE=IMAGE\n",
    "TYPE=VIDEO\n",     "TYPE=HEADER\n",        "TYPE=HR\n",        "TYPE=NOTE\n",
    "TYPE=WARNING\n",
};

// Base64 goes out in pieces of this many input bytes, so a value of any size
// passes through the fixed buffer.
constexpr std::size_t base64_piece = 3 * 16384;

struct Value {
  std::string_view key;
  std::string_view bytes;
};

// What one record writes: its type line, a header's level, its values.
struct RecordLines {
  std::string_view type_line;
  bool has_level = false;
  unsigned level = 0;
  // Two is the most that a case of lines_of adds; add() does not check, so a case with a third
  // value needs a larger array.
  Value values[2];
  int count = 0;

  // Keeps views, not copies: the record's strings must outlive the RecordLines. The text must end
  // in a NUL, as strlen finds its length.
  void add(std::string_view key, const char* text) {
    values[count++] = Value{key, std::string_view(text, std::strlen(text))};
  }
};

RecordLines lines_of(const CVobj& r) {
  RecordLines lines;
  // No range check here: write_record has already turned away codes past the table.
  lines.type_line = type_lines[r.vobj_type];
  const CDataUnion& v = r.data.value;
  switch (r.vobj_type) {
    case CVobjType_NL:
    case CVobjType_HR:
      break;
    case CVobjType_CHAR:
      lines.add("CHAR=", v.text);
      break;
    case CVobjType_URL:
    case CVobjType_IMAGE:
    case CVobjType_VIDEO:
      lines.add("ALT=", v.image_video->alt);
      lines.add("URL=", v.image_video->url);
      break;
    case CVobjType_EMOJI:
      lines.add("NAME=", v.text);
      break;
    case CVobjType_INLINECODE:
      lines.add("CODE=", v.text);
      break;
    case CVobjType_CODEBLOCK:
      lines.add("LANGUAGE=", v.code_block->language);
      lines.add("CODE=", v.code_block->code);
      break;
    case CVobjType_HEADER:
      lines.has_level = true;
      lines.level = v.header->level;
      lines.add("TEXT=", v.header->content);
      break;
    default:  // the spans, NOTE and WARNING
      lines.add("TEXT=", v.text);
      break;
  }
  return lines;
}

char* copy(char* out, std::string_view s) noexcept {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

constexpr std::size_t level_line_max = 6 + 10 + 1;  // "LEVEL=", 32-bit decimal, LF

// Digits come out lowest first and are copied backwards: 120 is stored as 0, 2, 1. The do-while
// makes level 0 print one digit.
char* write_level(char* out, unsigned level) noexcept {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + level % 10);
    level /= 10;
  } while (level != 0);
  out = copy(out, "LEVEL=");
  while (n > 0) *out++ = digits[--n];
  *out++ = '\n';
  return out;
}

// A value too large for the buffer, written in pieces.
void put_large_value(OutputBuffer& out, const Value& value) noexcept {
  out.put(value.key);
  std::string_view rest = value.bytes;
  // Each piece but the last is a multiple of 3 bytes, so "=" can appear only at the very end and
  // the joined pieces equal one encoding. 50000 bytes go as 49152 and 848, giving 65536 + 1132 =
  // 66668 characters, which is base64_size(50000).
  do {
    const std::string_view piece = rest.substr(0, base64_piece);
    rest.remove_prefix(piece.size());
    out.commit(base64_encode(piece, out.reserve(base64_size(piece.size()))));
  } while (!rest.empty());
  out.put("\n");
}

void write_record(const CVobj& r, OutputBuffer& out) noexcept {
  if (r.vobj_type >= std::size(type_lines)) return;
  const RecordLines lines = lines_of(r);
  // The last 1 is the empty line. A CHAR record holding "x" takes 10 + 1 + 5 + 4 + 1 = 21 bytes. A
  // level counts as 17 bytes even when its line is shorter; commit() later takes the real end.
  std::size_t total = lines.type_line.size() + (lines.has_level ? level_line_max : 0) + 1;
  for (int i = 0; i < lines.count; ++i) {
    total += lines.values[i].key.size() + base64_size(lines.values[i].bytes.size()) + 1;
  }
  if (total <= OutputBuffer::capacity) {
    // The usual case: the whole record at once.
    char* p = copy(out.reserve(total), lines.type_line);
    if (lines.has_level) p = write_level(p, lines.level);
    for (int i = 0; i < lines.count; ++i) {
      p = base64_encode(lines.values[i].bytes, copy(p, lines.values[i].key));
      *p++ = '\n';
    }
    *p++ = '\n';
    out.commit(p);
    return;
  }
  out.put(lines.type_line);
  if (lines.has_level) out.commit(write_level(out.reserve(level_line_max), lines.level));
  for (int i = 0; i < lines.count; ++i) put_large_value(out, lines.values[i]);
  out.put("\n");
}

}  // namespace

// malloc, like every other block of the tool: the process may run on
// another allocator than operator new's.
OutputBuffer::OutputBuffer(Sink sink, void* context)
    : sink_(sink), context_(context), buffer_(static_cast<char*>(std::malloc(capacity))) {
  if (buffer_ == nullptr) throw std::bad_alloc();
}

std::string_view type_line(unsigned vobj_type) noexcept {
  return vobj_type < std::size(type_lines) ? type_lines[vobj_type] : std::string_view();
}

OutputBuffer::~OutputBuffer() { std::free(buffer_); }

// Splits `s` wherever the buffer fills, so it may be longer than the capacity. flush() empties the
// buffer even after a failure, so the loop still ends.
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
