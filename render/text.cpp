// Plain text: what a reader sees, one output line per visited line, without
// markup and without escaping.

#include <cstdint>
#include <vorn/vorn.hpp>

#include "line_state.hpp"
#include "plain_inline.hpp"
#include "renderers.hpp"
#include "stream_core.hpp"

namespace vorn::render_detail {

namespace {

struct TextRenderer {
  struct Put {
    Output* out;
    void operator()(std::string_view s) const { out->put(s); }
  };
  PlainInline<Put> plain;
  Output* out;
  LineState line;
  bool block = false;            // the line opened a block, whose text ends the line
  bool block_text_seen = false;  // the open block has text

  void on_char(std::string_view ch, Range r) {
    if (line.hidden(r) == 0) out->put(ch);
  }
  void on_plain(std::string_view run, Range r, std::size_t) {
    out->put(run.substr(line.hidden(r)));
  }
  void on_text(VobjType type, std::string_view t, Range r) {
    if (line.hidden(r) == 0) plain.on_text(type, t, r);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    if (type == VobjType::URL) {
      if (line.hidden(r) == 0) plain.on_link(type, alt, url, r);
      return;
    }
    line.kind = LineKind::construct;
    out->put(alt);
  }
  void on_header(std::uint8_t level, std::string_view, Range r) { line.header(level, r); }
  void on_rule(Range) { line.kind = LineKind::construct; }
  void open_block(VobjType, Range) {
    line.kind = LineKind::construct;
    block = true;
    block_text_seen = false;
  }
  void block_piece(std::string_view piece) {
    out->put(piece);
    block_text_seen = true;
  }
  void block_text(BlockText text) {
    text.for_each_piece([this](std::string_view piece) { block_piece(piece); });
  }
  // The text already ends with a line feed; an empty block is an empty line.
  void close_block(std::size_t) {
    if (!block_text_seen) out->put('\n');
  }
  void on_block(VobjType type, BlockText text, Range r) {
    open_block(type, r);
    block_text(text);
    close_block(r.end);
  }
  void on_newline(Range) {
    if (!block) out->put('\n');
    block = false;
    line.kind = LineKind::fresh;
  }
  void finish() {}
  void settle() {}  // nothing is gathered between objects

  static TextRenderer make(const RenderOptions& options, Output* out) {
    return TextRenderer{{{}, {out}, reading_of(options)}, out, {}};
  }
  void set_output(Output* o) {
    out = o;
    plain.put.out = o;
  }
  void rebase(std::string_view window, std::size_t, std::size_t) { plain.text = window; }
};

}  // namespace

void render_text(std::string_view text, Reading reading, Output& out) {
  TextRenderer renderer{{text, {&out}, reading}, &out, {}};
  scan_valid(text, renderer, reading);
}

std::unique_ptr<StreamImpl> make_text_stream(const RenderOptions& options, RenderSink sink) {
  return std::make_unique<StreamCore<TextRenderer>>(options, sink);
}

}  // namespace vorn::render_detail
