/*
 * Builds the records of a text with plain malloc calls, frees them again, and writes them out as
 * base64 lines. The scanner drives a handler that either collects views in a plan, for
 * allocate_records to copy later, or fills the records at once. Both ways end in fill_record,
 * which copies the strings and sets the tag that free_records later reads to know what to release.
 * write_floor goes by the record's type instead and sends its lines through a Writer, whose
 * destructor flushes what is left.
 */
#include "floors.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base64.hpp"
#include "record_writer.hpp"
#include "scan.hpp"

namespace vorn::bench {

namespace {

// Handler for scan(): each callback appends one item, so the items keep the order of the calls.
// The items hold views, so the scanned text must outlive the plan.
struct Planner {
  Plan& plan;
  void add(VobjType type, std::string_view a = {}, std::string_view b = {}, std::uint8_t level = 0) {
    plan.items.push_back({static_cast<std::uint8_t>(type), level, a, b});
  }
  void on_char(std::string_view ch, Range) { add(VobjType::CHAR, ch); }
  void on_text(VobjType type, std::string_view t, Range) { add(type, t); }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) { add(type, alt, url); }
  void on_header(std::uint8_t level, std::string_view c, Range) { add(VobjType::HEADER, c, {}, level); }
  // A raw block is one stretch that can be viewed as it is. Any other must be joined into a new
  // string, which is kept in the plan because the item only points at it.
  void on_block(VobjType type, BlockText text, Range) {
    if (text.is_raw()) return add(type, text.raw);
    plan.joined.push_back(text.to_string());
    add(type, plan.joined.back());
  }
  void on_rule(Range) { add(VobjType::HR); }
  void on_newline(Range) { add(VobjType::NL); }
};

char* dup(std::string_view s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  // An empty view may have a null data pointer, which memcpy must not be given; the result is then
  // just the NUL.
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// The memory is uninitialized: the caller must set every field, since free_records follows the
// pointers in it.
template <class T>
T* data_record() {
  return static_cast<T*>(std::malloc(sizeof(T)));
}

}  // namespace

Plan make_plan(std::string_view text) {
  Plan plan;
  plan.joined.reserve(1024);  // views into it must stay valid
  Planner planner{plan};
  scan(text, planner);
  // Moving a plan leaves the strings of `joined` in place, but in a copied plan the items would
  // still point into the original's strings.
  return plan;
}

// Overwrites `r` without reading it, so raw malloc memory will do. The tag must match the union
// member set here, or free_records would free the wrong pointers.
void fill_record(CVobj& r, const PlanItem& item) {
  r.vobj_type = item.type;
  switch (static_cast<VobjType>(item.type)) {
    case VobjType::NL:
    case VobjType::HR:
      r.data.tag = CDataTag_None;
      // Nothing is allocated for these two, and free_records passes over their tag.
      r.data.value.text = nullptr;
      break;
    case VobjType::CHAR:
      r.data.tag = CDataTag_Char;
      r.data.value.text = dup(item.a);
      break;
    case VobjType::URL:
    case VobjType::IMAGE:
    case VobjType::VIDEO: {
      auto* d = data_record<CImageVideoURLData>();
      d->url = dup(item.b);
      d->alt = dup(item.a);
      r.data.tag = CDataTag_ImageVideoURL;
      r.data.value.image_video = d;
      break;
    }
    case VobjType::CODEBLOCK: {
      auto* d = data_record<CCodeBlockData>();
      // A PlanItem carries no language, so each code block gets this one. It is a heap copy, not
      // the literal, because free_records frees it.
      d->language = dup("plain");
      d->code = dup(item.a);
      r.data.tag = CDataTag_CodeBlock;
      r.data.value.code_block = d;
      break;
    }
    case VobjType::HEADER: {
      auto* d = data_record<CHeaderData>();
      d->level = item.level;
      d->content = dup(item.a);
      r.data.tag = CDataTag_Header;
      r.data.value.header = d;
      break;
    }
    default:
      r.data.tag = CDataTag_Text;
      r.data.value.text = dup(item.a);
      break;
  }
}

CVobjArray allocate_records(const Plan& plan) {
  const std::size_t n = plan.items.size();
  auto* records = static_cast<CVobj*>(std::malloc(n * sizeof(CVobj)));
  for (std::size_t i = 0; i < n; ++i) fill_record(records[i], plan.items[i]);
  return CVobjArray{records, n};
}

namespace {

// Fills the records straight from the scanner, into an array of the exact
// size (counted by a first pass): no plan, so the peak is the floor's own.
struct DirectFiller {
  // The next record to fill. There is no end check: the array must have room for each object that
  // scan() reports.
  CVobj* next;
  std::vector<std::string> joined;
  void add(VobjType type, std::string_view a = {}, std::string_view b = {}, std::uint8_t level = 0) {
    fill_record(*next++, PlanItem{static_cast<std::uint8_t>(type), level, a, b});
  }
  void on_char(std::string_view ch, Range) { add(VobjType::CHAR, ch); }
  void on_text(VobjType type, std::string_view t, Range) { add(type, t); }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) { add(type, alt, url); }
  void on_header(std::uint8_t level, std::string_view c, Range) { add(VobjType::HEADER, c, {}, level); }
  void on_block(VobjType type, BlockText text, Range) {
    if (text.is_raw()) return add(type, text.raw);
    // A local string is enough here, unlike in Planner: fill_record copies the bytes before this
    // returns.
    const std::string s = text.to_string();
    add(type, s);
  }
  void on_rule(Range) { add(VobjType::HR); }
  void on_newline(Range) { add(VobjType::NL); }
};

}  // namespace

// Scans the text twice, first to count and then to fill. The count becomes the array's length, so
// both passes must see the same objects in the same text.
CVobjArray allocate_records_direct(std::string_view text) {
  const std::size_t n = count_objects(text);
  auto* records = static_cast<CVobj*>(std::malloc(n * sizeof(CVobj)));
  DirectFiller filler{records, {}};
  scan(text, filler);
  return CVobjArray{records, n};
}

// Strings go before the data record that holds their pointers, and the array goes last. The tag
// alone decides, not vobj_type.
void free_records(CVobjArray records) {
  for (std::size_t i = 0; i < records.len; ++i) {
    const CVobj& r = records.ptr[i];
    switch (r.data.tag) {
      case CDataTag_Char:
      case CDataTag_Text:
        std::free(r.data.value.text);
        break;
      case CDataTag_ImageVideoURL:
        std::free(r.data.value.image_video->url);
        std::free(r.data.value.image_video->alt);
        std::free(r.data.value.image_video);
        break;
      case CDataTag_CodeBlock:
        std::free(r.data.value.code_block->language);
        std::free(r.data.value.code_block->code);
        std::free(r.data.value.code_block);
        break;
      case CDataTag_Header:
        std::free(r.data.value.header->content);
        std::free(r.data.value.header);
        break;
      default:
        break;
    }
  }
  std::free(records.ptr);
}

namespace {

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd), buffer_(new char[size]) {}
  ~Writer() {
    flush();
    delete[] buffer_;
  }
  // `s` is never split, so it must not be longer than the buffer; type lines, keys and the level
  // line are far below that. Values go through value().
  void put(std::string_view s) {
    if (size - used_ < s.size()) flush();
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void value(std::string_view key, const char* v) {
    put(key);
    std::string_view rest(v, std::strlen(v));
    constexpr std::size_t piece = 3 * 16384;  // values of any size, in pieces
    do {
      const std::string_view part = rest.substr(0, piece);
      rest.remove_prefix(part.size());
      // The extra byte is for the line feed after the loop, which makes no check of its own. A
      // full piece of 49152 bytes needs 65536 + 1 free. The loop runs once even for an empty
      // value, so that byte is ensured then too.
      if (size - used_ < cli::base64_size(part.size()) + 1) flush();
      used_ = static_cast<std::size_t>(cli::base64_encode(part, buffer_ + used_) - buffer_);
    } while (!rest.empty());
    buffer_[used_++] = '\n';
  }
  void flush() {
    if (used_ > 0 && ::write(fd_, buffer_, used_) < 0) std::abort();
    used_ = 0;
  }

  static constexpr std::size_t size = std::size_t{1} << 20;

 private:
  int fd_;
  char* buffer_;
  std::size_t used_ = 0;
};


}  // namespace

void write_floor(const CVobjArray& records, int fd) {
  // The last buffered bytes reach `fd` when this goes out of scope.
  Writer out(fd);
  for (std::size_t i = 0; i < records.len; ++i) {
    const CVobj& r = records.ptr[i];
    out.put(cli::type_line(r.vobj_type));
    switch (r.vobj_type) {
      case CVobjType_NL:
      case CVobjType_HR:
        break;
      case CVobjType_CHAR:
        out.value("CHAR=", r.data.value.text);
        break;
      case CVobjType_URL:
      case CVobjType_IMAGE:
      case CVobjType_VIDEO:
        out.value("ALT=", r.data.value.image_video->alt);
        out.value("URL=", r.data.value.image_video->url);
        break;
      case CVobjType_EMOJI:
        out.value("NAME=", r.data.value.text);
        break;
      case CVobjType_INLINECODE:
        out.value("CODE=", r.data.value.text);
        break;
      case CVobjType_CODEBLOCK:
        out.value("LANGUAGE=", r.data.value.code_block->language);
        out.value("CODE=", r.data.value.code_block->code);
        break;
      case CVobjType_HEADER: {
        // The level is one character, so it must be 0 to 9. The array has no NUL, so sizeof is the
        // exact length: 8 bytes for "LEVEL=2" and its line feed.
        const char level[] = {'L', 'E', 'V', 'E', 'L', '=', static_cast<char>('0' + r.data.value.header->level), '\n'};
        out.put(std::string_view(level, sizeof level));
        out.value("TEXT=", r.data.value.header->content);
        break;
      }
      default:
        out.value("TEXT=", r.data.value.text);
        break;
    }
    out.put("\n");
  }
}

}  // namespace vorn::bench
