// Plain text: what a reader sees, one output line per visited line, without
// markup and without escaping.

#include <cstdint>
#include <string>
#include <vorn/vorn.hpp>

#include "line_state.hpp"
#include "plain_inline.hpp"
#include "renderers.hpp"
#include "stream_core.hpp"
#include "url.hpp"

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
  bool links = false;            // a link's address after its text
  bool unsafe = false;           // no address is dropped

  // " (address)" after a link whose text does not already say where it
  // goes, unless its address is dropped: what a notification or a mail
  // needs to keep of it.
  void put_address(VobjType type, std::string_view alt, std::string_view url) {
    if (alt.empty() || !link_url_kept(type, alt, url, plain.reading, unsafe)) return;
    std::string shown, target;
    for_each_alt_piece(type, alt, url, plain.reading, [&](std::string_view p) { shown += p; });
    for_each_url_piece(alt, url, is_address(type, plain.reading),
                       [&](std::string_view p) { target += p; });
    const std::string_view t = target;
    if (shown == t) return;
    for (std::string_view scheme : {"http://", "https://"}) {
      if (t.size() > scheme.size() && t.substr(0, scheme.size()) == scheme &&
          shown == t.substr(scheme.size()))
        return;
    }
    out->put(" (");
    put_link_url(*out, type, alt, url, plain.reading, false);
    out->put(')');
  }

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
      if (line.hidden(r) != 0) return;
      plain.on_link(type, alt, url, r);
      if (links) put_address(type, alt, url);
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
    TextRenderer r{{{}, {out}, reading_of(options)}, out, {}};
    r.links = options.links;
    r.unsafe = options.unsafe;
    return r;
  }
  void set_output(Output* o) {
    out = o;
    plain.put.out = o;
  }
  void rebase(std::string_view window, std::size_t, std::size_t) { plain.text = window; }
};

}  // namespace

void render_text(std::string_view text, const RenderOptions& options, Output& out) {
  TextRenderer renderer = TextRenderer::make(options, &out);
  renderer.plain.text = text;
  scan_valid(text, renderer, reading_of(options));
}

std::unique_ptr<StreamImpl> make_text_stream(const RenderOptions& options, RenderSink sink) {
  return std::make_unique<StreamCore<TextRenderer>>(options, sink);
}

}  // namespace vorn::render_detail
