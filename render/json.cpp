// JSON Lines: one object per line per scanned object, keys after the words of
// the record stream, in lower case.

#include <cstdint>
#include <cstring>
#include <vorn/vorn.hpp>

#include "escape.hpp"
#include "line_state.hpp"
#include "positions.hpp"
#include "renderers.hpp"
#include "stream_core.hpp"

namespace vorn::render_detail {

namespace {

struct JsonRenderer {
  std::string_view text;
  const RenderOptions& options;
  Output* out;
  PositionCounter position;
  std::size_t block_begin = 0;  // an open block's begin, as a position
  // merge_text: the TEXT object being written, its characters so far.
  bool run_open = false;
  std::size_t run_begin = 0;  // as a position
  std::size_t run_end = 0;    // a byte offset

  // Ends the TEXT object of merge_text, if one is being written.
  void end_run() {
    if (!run_open) return;
    run_open = false;
    out->put('"');
    close_at(run_begin, run_end);
  }
  // A stream may keep the renderer's state after an object only where no
  // TEXT object is half written: the next piece might add to it.
  bool can_memo() const noexcept { return !run_open; }

  void open(VobjType type) {
    end_run();
    out->put("{\"type\":\"");
    out->put(vobj_type_name(type));
    out->put('"');
  }
  // `,"key":"` before a string value written in pieces.
  void key(std::string_view name) {
    out->put(",\"");
    out->put(name);
    out->put("\":\"");
  }
  auto json_piece() {
    return [this](std::string_view piece) { put_json_chars(*out, piece); };
  }
  void field(std::string_view name, std::string_view value) {
    key(name);
    put_json_chars(*out, value);
    out->put('"');
  }
  void close(Range r) {
    if (!options.sourcepos) return out->put("}\n");
    close_at(position(r.begin), r.end);
  }
  void close_at(std::size_t begin, std::size_t end) {
    if (options.sourcepos) {
      out->put(",\"begin\":");
      out->put_number(begin);
      out->put(",\"end\":");
      out->put_number(position(end));
    }
    out->put("}\n");
  }

  void on_char(std::string_view ch, Range r) {
    if (options.merge_text) {
      if (!run_open) {
        run_open = true;
        out->put("{\"type\":\"TEXT\",\"text\":\"");
        if (options.sourcepos) run_begin = position(r.begin);
      }
      put_json_chars(*out, ch);
      run_end = r.end;
      return;
    }
    // Most objects are characters that need no escape: their line is
    // written in one piece.
    static constexpr std::string_view head = "{\"type\":\"CHAR\",\"char\":\"";
    const auto c = static_cast<unsigned char>(ch[0]);
    if (!options.sourcepos && ch.size() <= 4 && c >= 0x20 && c != '"' && c != '\\' && c != 0xE2) {
      char* p = out->room(head.size() + 4 + 3);
      std::memcpy(p, head.data(), head.size());
      std::memcpy(p + head.size(), ch.data(), ch.size());
      std::memcpy(p + head.size() + ch.size(), "\"}\n", 3);
      out->commit(head.size() + ch.size() + 3);
      return;
    }
    open(VobjType::CHAR);
    field("char", ch);
    close(r);
  }
  void on_text(VobjType type, std::string_view t, Range r) {
    open(type);
    key(type == VobjType::EMOJI ? "name" : type == VobjType::INLINECODE ? "code" : "text");
    for_each_shown_piece(t, shows_escapes_read(type, reading_of(options)), json_piece());
    out->put('"');
    close(r);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    const Reading reading = reading_of(options);
    open(type);
    key("alt");
    for_each_alt_piece(type, alt, url, reading, json_piece());
    out->put("\",\"url\":\"");
    for_each_url_piece(alt, url, is_address(type, reading), json_piece());
    out->put('"');
    close(r);
  }
  void on_header(std::uint8_t level, std::string_view content, Range r) {
    open(VobjType::HEADER);
    out->put(",\"level\":");
    out->put_number(level);
    field("text", content);
    close(r);
  }
  // A block as its head, its text piece by piece, and its close: a stream
  // renders the text as its lines arrive.
  void open_block(VobjType type, Range r) {
    open(type);
    if (type == VobjType::CODEBLOCK) {
      // The display reading names the word the HTML's class names; the
      // language's own reading, its constant.
      field("language",
            options.exact ? code_block_language : code_language(line_at(text, r.begin)));
    }
    out->put(type == VobjType::CODEBLOCK ? ",\"code\":\"" : ",\"text\":\"");
    if (options.sourcepos) block_begin = position(r.begin);
  }
  void block_piece(std::string_view piece) { put_json_chars(*out, piece); }
  void block_text(BlockText block) {
    block.for_each_piece([this](std::string_view piece) { block_piece(piece); });
  }
  void close_block(std::size_t end) {
    out->put('"');
    close_at(block_begin, end);
  }
  void on_block(VobjType type, BlockText block, Range r) {
    open_block(type, r);
    block_text(block);
    close_block(r.end);
  }
  void on_rule(Range r) {
    open(VobjType::HR);
    close(r);
  }
  void on_newline(Range r) {
    end_run();
    if (!options.sourcepos) return out->put("{\"type\":\"NL\"}\n");
    open(VobjType::NL);
    close(r);
  }
  void finish() { end_run(); }
  void settle() {}  // a TEXT object goes on until an object that is no character

  static JsonRenderer make(const RenderOptions& options, Output* out) {
    return JsonRenderer{{}, options, out, PositionCounter({}, options.positions)};
  }
  void set_output(Output* o) { out = o; }
  void rebase(std::string_view window, std::size_t base, std::size_t units) {
    text = window;
    position.rebase(window, base, units);
  }
};

}  // namespace

void render_json(std::string_view text, const RenderOptions& options, Output& out) {
  JsonRenderer renderer{text, options, &out, PositionCounter(text, options.positions)};
  scan_valid(text, renderer, reading_of(options));
  renderer.finish();
}

std::unique_ptr<StreamImpl> make_json_stream(const RenderOptions& options, RenderSink sink) {
  return std::make_unique<StreamCore<JsonRenderer>>(options, sink);
}

}  // namespace vorn::render_detail
