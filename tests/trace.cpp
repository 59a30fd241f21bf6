/*
 * Runs one of three scan passes over a text and records the visitor calls it makes as a string.
 * Each callback first starts a record with its kind and range, then appends its views to that same
 * line. The wrappers differ only in the pass they call, so their results can be compared directly.
 */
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
    // Offsets come from pointer subtraction, so a non-empty view must point into text itself, not
    // a copy. Three bytes starting at offset 2 give " 2+3".
    out += ' ';
    out += std::to_string(at);
    out += '+';
    out += std::to_string(v.size());
  }
  void line(std::string_view kind, Range r) {
    // The newline leads the record, so views can still follow on its line; a scan with no
    // callbacks leaves an empty string.
    out += '\n';
    out += kind;
    out += " [";
    out += std::to_string(r.begin);
    out += ',';
    out += std::to_string(r.end);
    out += ')';
  }
  void on_char(std::string_view ch, Range r) {
    line("CHAR", r);
    view(ch);
  }
  void on_text(VobjType type, std::string_view t, Range r) {
    line("TEXT " + std::to_string(static_cast<int>(type)), r);
    view(t);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    line("LINK " + std::to_string(static_cast<int>(type)), r);
    view(alt);
    view(url);
  }
  void on_header(std::uint8_t level, std::string_view content, Range r) {
    line("HEADER " + std::to_string(level), r);
    view(content);
  }
  void on_block(VobjType type, BlockText block, Range r) {
    line("BLOCK " + std::to_string(static_cast<int>(type)), r);
    view(block.raw);
  }
  void on_rule(Range r) { line("HR", r); }
  void on_newline(Range r) { line("NL", r); }
};

}  // namespace

std::string trace_scan(std::string_view text, Reading reading) {
  Tracer tracer{text, {}};
  scan(text, tracer, reading);
  return tracer.out;
}

std::string trace_scan_valid(std::string_view text, Reading reading) {
  Tracer tracer{text, {}};
  scan_valid(text, tracer, reading);
  return tracer.out;
}

std::string trace_scan_bytewise(std::string_view text, Reading reading) {
  Tracer tracer{text, {}};
  scan_bytewise(text, tracer, reading);
  return tracer.out;
}

}  // namespace vorn::test
