#include "parse.hpp"

#include <new>
#include <string>

#include "scan.hpp"

namespace vorn {

namespace {

struct ObjectBuilder {
  std::vector<Vobj>& out;

  void on_char(std::string_view ch, Range) { out.push_back({VobjType::CHAR, Char{std::string(ch)}}); }
  void on_text(VobjType type, std::string_view text, Range) {
    out.push_back({type, Text{std::string(text)}});
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) {
    out.push_back({type, ImageVideoUrl{std::string(alt), std::string(url)}});
  }
  void on_header(std::uint8_t level, std::string_view content, Range) {
    out.push_back({VobjType::HEADER, Header{level, std::string(content)}});
  }
  void on_block(VobjType type, BlockText text, Range) {
    if (type == VobjType::CODEBLOCK) {
      out.push_back({type, CodeBlock{std::string(code_block_language), text.to_string()}});
    } else {
      out.push_back({type, Text{text.to_string()}});
    }
  }
  void on_rule(Range) { out.push_back({VobjType::HR, None{}}); }
  void on_newline(Range) { out.push_back({VobjType::NL, None{}}); }
};

}  // namespace

std::vector<Vobj> parse(std::string_view text) {
  std::vector<Vobj> out;
  // Reserved for the most objects the text can yield: no growth copies, and
  // pages never written are never touched. Where that much address space is
  // refused, the vector grows as usual.
  try {
    out.reserve(max_objects(text));
  } catch (const std::bad_alloc&) {
  }
  ObjectBuilder builder{out};
  scan(text, builder);
  return out;
}

}  // namespace vorn
