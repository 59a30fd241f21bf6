// vorn_parse on any bytes, then a walk over every record that checks the
// interface's promises, and a comparison with the objects parse() builds for
// the same text: the two builders share the scanner but nothing else. First
// of all, the scanner's bulk reading of plain characters is compared with a
// byte-by-byte reading of the same bytes, and the source ranges are checked.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "range_check.hpp"
#include "records.hpp"
#include "trace.hpp"
#include "utf8.hpp"
#include "vorn.h"
#include "vorn_core.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

void check_string(const char* s) {
  check(s != nullptr, "NULL string");
  check(vorn::utf8_first_invalid(s) == std::string_view::npos, "string is not UTF-8");
}

void check_block_text(const char* s) {
  check_string(s);
  const std::size_t n = std::strlen(s);
  check(n == 0 || s[n - 1] == '\n', "block text does not end in a line feed");
}

bool has_construct_line(std::string_view text) {
  vorn::LineCursor lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (vorn::is_construct_line(line)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  const std::string_view doc(text.c_str());                          // up to the first NUL
  // The masks that read plain characters in bulk must read any bytes at all
  // exactly as a byte-by-byte reading does.
  check(vorn::test::trace_scan(text) == vorn::test::trace_scan_bytewise(text),
        "scan and the bytewise reading disagree");
  if (vorn::utf8_first_invalid(text) == std::string_view::npos) {
    check(vorn::test::trace_scan_valid(text) == vorn::test::trace_scan(text),
          "scan_valid and scan disagree on well-formed text");
  } else {
    // Against its contract, but it must still stay inside the text (the
    // sanitizers watch the reads).
    vorn::RunCounter runs;
    vorn::scan_valid(text, runs);
  }
  // The display reading: the same agreement between the passes, and, where
  // nothing it reads differently is present, the exact reading's objects.
  const std::string display = vorn::test::trace_scan(text, vorn::Reading::display);
  check(display == vorn::test::trace_scan_bytewise(text, vorn::Reading::display),
        "display reading: scan and the bytewise reading disagree");
  if (vorn::utf8_first_invalid(text) == std::string_view::npos) {
    check(vorn::test::trace_scan_valid(text, vorn::Reading::display) == display,
          "display reading: scan_valid and scan disagree on well-formed text");
  }
  // (Without colons no http:// address can start; a www. one still may.)
  bool www = false;
  for (std::size_t i = 0; i + 4 <= text.size() && !www; ++i) {
    www = (text[i] | 0x20) == 'w' && (text[i + 1] | 0x20) == 'w' && (text[i + 2] | 0x20) == 'w' &&
          text[i + 3] == '.';
  }
  if (text.find_first_of(":[*~_`\\") == std::string::npos && !www &&
      !text.starts_with(vorn::byte_order_mark) && !has_construct_line(text)) {
    check(display == vorn::test::trace_scan(text), "display reading differs where it reads alike");
  }

  // Source ranges keep their promises on any bytes, well-formed or not.
  check(vorn::test::check_ranges(text).empty(), "a source range breaks its promise");

  // The C interface sizes its array by this bound without counting.
  check(vorn::count_objects(text) <= vorn::max_objects(text), "more objects than the bound");

  const CVobjArray array = vorn_parse(text.c_str());

  if (vorn::utf8_first_invalid(doc) != std::string_view::npos) {
    check(array.ptr == nullptr && array.len == 0, "ill-formed input not rejected");
    return 0;
  }
  check(array.ptr != nullptr, "well-formed input rejected");

  std::size_t lines = 0;
  for (char c : doc) lines += c == '\n';
  if (!doc.empty() && doc.back() != '\n') ++lines;

  std::size_t newlines = 0;
  for (uintptr_t i = 0; i < array.len; ++i) {
    const CVobj& r = array.ptr[i];
    check(r.vobj_type <= CVobjType_WARNING, "type code above 16");
    check(static_cast<int>(r.data.tag) == vorn::test::tag_for_type(r.vobj_type),
          "tag does not belong to the type");
    const CDataUnion& v = r.data.value;
    switch (r.data.tag) {
      case CDataTag_None:
        check(v.text == nullptr, "payload on a None record");
        newlines += r.vobj_type == CVobjType_NL;
        break;
      case CDataTag_Char:
        check_string(v.text);
        check(std::strlen(v.text) > 0 &&
                  vorn::utf8_char_length(static_cast<unsigned char>(v.text[0])) ==
                      std::strlen(v.text),
              "CHAR is not exactly one character");
        break;
      case CDataTag_Text:
        if (r.vobj_type == CVobjType_NOTE || r.vobj_type == CVobjType_WARNING) {
          check_block_text(v.text);
        } else {
          check_string(v.text);
        }
        break;
      case CDataTag_ImageVideoURL:
        check(v.image_video != nullptr, "NULL image_video");
        check_string(v.image_video->url);
        check_string(v.image_video->alt);
        break;
      case CDataTag_CodeBlock:
        check(v.code_block != nullptr, "NULL code_block");
        check(v.code_block->language != nullptr &&
                  std::strcmp(v.code_block->language, "plain") == 0,
              "language is not plain");
        check_block_text(v.code_block->code);
        break;
      case CDataTag_Header:
        check(v.header != nullptr, "NULL header");
        check(v.header->level >= 1 && v.header->level <= 3, "header level out of range");
        check_string(v.header->content);
        break;
    }
  }
  check(newlines <= lines, "more NL records than lines");
  check(array.len == 0 || array.ptr[array.len - 1].vobj_type == CVobjType_NL,
        "a non-empty document does not end with NL");

  std::vector<std::string> problems;
  const std::vector<vorn::Vobj> from_records = vorn::test::objects_of(array, problems);
  check(problems.empty(), "records unreadable");
  check(from_records == vorn::parse(doc), "vorn_parse and parse disagree");

  vorn_free_array(array);
  return 0;
}
