#include "trace.hpp"

#include <cstdint>

#include "scan.hpp"

namespace vorn::test {
namespace {

struct Tracer {
  std::string_view text;
  std::string out;

  void view(std::string_view v) {
    // A view of nothing may point anywhere; only its emptiness matters.
    const auto at = v.empty() ? 0 : v.data() - text.data();
    out += ' ';
    out += std::to_string(at);
    out += '+';
    out += std::to_string(v.size());
  }
  void line(std::string_view kind) {
    out += '\n';
    out += kind;
  }
  void on_char(std::string_view ch) {
    line("CHAR");
    view(ch);
  }
  void on_text(VobjType type, std::string_view t) {
    line("TEXT " + std::to_string(static_cast<int>(type)));
    view(t);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url) {
    line("LINK " + std::to_string(static_cast<int>(type)));
    view(alt);
    view(url);
  }
  void on_header(std::uint8_t level, std::string_view content) {
    line("HEADER " + std::to_string(level));
    view(content);
  }
  void on_block(VobjType type, BlockText block) {
    line("BLOCK " + std::to_string(static_cast<int>(type)));
    view(block.raw);
  }
  void on_rule() { line("HR"); }
  void on_newline() { line("NL"); }
};

}  // namespace

std::string trace_scan(std::string_view text) {
  Tracer tracer{text, {}};
  scan(text, tracer);
  return tracer.out;
}

std::string trace_scan_bytewise(std::string_view text) {
  Tracer tracer{text, {}};
  scan_bytewise(text, tracer);
  return tracer.out;
}

}  // namespace vorn::test
