// HTML: each line construct as its element, text lines gathered into
// paragraphs, inline objects as inline elements; everything from the
// document escaped, and URLs vetted and encoded.

#include <cstdint>
#include <vorn/vorn.hpp>

#include "escape.hpp"
#include "line_state.hpp"
#include "plain_inline.hpp"
#include "positions.hpp"
#include "renderers.hpp"
#include "stream_core.hpp"
#include "url.hpp"

namespace vorn::render_detail {

namespace {

// The standalone page's own rules, before vorn::stylesheet() (render/style.css):
// its width and type, light and dark.
constexpr std::string_view page_style =
    "body{max-width:46em;margin:2em auto;padding:0 1em;font:16px/1.5 system-ui,sans-serif;"
    "color:#1f2328}\n"
    ":root{color-scheme:light dark}\n"
    "@media (prefers-color-scheme:dark){body{color:#e6edf3;background:#0d1117}}\n";

// Where the paragraph that starts with the line at `at` ends: the end of its
// last line, the one before an empty line, a construct's line, or the end.
std::size_t paragraph_end(std::string_view text, std::size_t at) {
  LineCursor lines(text.substr(at));
  std::string_view line;
  lines.next(line);  // the paragraph's first line
  std::size_t end = at + line.size();
  while (lines.next(line)) {
    if (line.empty() || is_construct_line(line)) break;
    end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
  }
  return end;
}

struct HtmlRenderer {
  std::string_view text;
  const RenderOptions& options;
  Output* out;
  LineState line;
  PositionCounter position;
  std::uint8_t header_level = 0;
  bool in_paragraph = false;
  // An open note or warning: whether a line break waits for the next line.
  VobjType block_type = VobjType::CODEBLOCK;
  bool pending_break = false;
  // Consecutive characters of the text not yet written: plain runs arrive
  // one character at a time and are escaped and written as one piece.
  const char* run_begin = nullptr;
  const char* run_end = nullptr;

  void flush_run() {
    if (run_begin != run_end) {
      put_html(*out, std::string_view(run_begin, run_end - run_begin), text.data() + text.size());
    }
    run_begin = run_end = nullptr;
  }

  void sourcepos(std::size_t begin, std::size_t end) {
    if (!options.sourcepos) return;
    out->put(" data-sourcepos=\"");
    out->put_number(position(begin));
    out->put('-');
    out->put_number(position(end));
    out->put('"');
  }
  // A block's range without the final line feed of its text.
  void block_sourcepos(Range r) {
    std::size_t end = r.end;
    if (end > r.begin && text[end - 1] == '\n') {
      --end;
      if (end > r.begin && text[end - 1] == '\r') --end;
    }
    sourcepos(r.begin, end);
  }

  void close_paragraph() {
    if (!in_paragraph) return;
    flush_run();
    out->put("</p>\n");
    in_paragraph = false;
  }
  // The first inline object of a text line: opens a paragraph or breaks the
  // line inside the open one.
  void text_line_starts(Range r) {
    if (in_paragraph) {
      flush_run();
      out->put("<br>\n");
      return;
    }
    out->put("<p");
    if (options.sourcepos) sourcepos(r.begin, paragraph_end(text, r.begin));
    out->put('>');
    in_paragraph = true;
  }
  // How many bytes at the front of the inline object at `r` are not
  // rendered; the first object of a text line opens or breaks a paragraph.
  // Inlined into every object's member: called, as the compiler chose to
  // once the display reading's scan grew, it cost plain text 3%.
  VORN_INLINE_HOT std::size_t enter_inline(Range r) {
    const bool was_fresh = line.kind == LineKind::fresh;
    const std::size_t hidden = line.hidden(r);
    if (was_fresh && hidden == 0) text_line_starts(r);
    return hidden;
  }
  // Whether all of the inline object at `r` is rendered (only a plain run
  // can be rendered in part).
  bool takes_inline(Range r) { return enter_inline(r) == 0; }

  // Characters of the text: gathered while they are contiguous in the
  // document, escaped and written as one piece.
  void take_text(std::string_view piece) {
    if (piece.data() != run_end) {
      flush_run();
      run_begin = piece.data();
    }
    run_end = piece.data() + piece.size();
  }
  void on_char(std::string_view ch, Range r) {
    if (takes_inline(r)) take_text(ch);
  }
  void on_plain(std::string_view run, Range r, std::size_t) {
    const std::size_t hidden = enter_inline(r);
    if (hidden < run.size()) take_text(std::string_view(run.data() + hidden, run.size() - hidden));
  }
  void wrap(std::string_view open, std::string_view t, std::string_view close, VobjType type) {
    out->put(open);
    if (shows_escapes_read(type, reading_of(options))) {
      for_each_text_piece(t, [this](std::string_view piece) { put_html(*out, piece); });
    } else {
      put_html(*out, t);
    }
    out->put(close);
  }
  void on_text(VobjType type, std::string_view t, Range r) {
    if (!takes_inline(r)) return;
    flush_run();
    const auto wrap = [&](std::string_view open, std::string_view close) {
      this->wrap(open, t, close, type);
    };
    switch (type) {
      case VobjType::ITALIC: return wrap("<em>", "</em>");
      case VobjType::BOLD: return wrap("<strong>", "</strong>");
      case VobjType::EMPHASIS: return wrap("<em><strong>", "</strong></em>");
      case VobjType::STRIKETHROUGH: return wrap("<del>", "</del>");
      case VobjType::UNDERLINE: return wrap("<u>", "</u>");
      case VobjType::INLINECODE: return wrap("<code>", "</code>");
      default: {  // EMOJI
        const std::string_view emoji = emoji_of(t, r);
        if (emoji.empty()) return put_html(*out, text.substr(r.begin, r.size()));
        return out->put(emoji);
      }
    }
  }
  // ` name="URL"`, or nothing where the URL is dropped: the element is
  // then inert (an empty href would point at the page itself).
  void attribute_url(std::string_view name, VobjType type, std::string_view alt,
                     std::string_view url) {
    const Reading reading = reading_of(options);
    if (!link_url_kept(type, alt, url, reading, options.unsafe)) return;
    out->put(name);
    put_link_url(*out, type, alt, url, reading);
    out->put('"');
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    const Reading reading = reading_of(options);
    auto put = [this](std::string_view piece) { put_html(*out, piece); };
    if (type == VobjType::URL) {
      if (!takes_inline(r)) return;
      flush_run();
      out->put("<a");
      attribute_url(" href=\"", type, alt, url);
      out->put('>');
      if (!alt.empty()) {
        for_each_alt_piece(type, alt, url, reading, put);
      } else {
        for_each_url_piece(alt, url, is_address(type, reading), put);
      }
      out->put("</a>");
      return;
    }
    construct();
    out->put("<p");
    sourcepos(r.begin, r.end);
    if (type == VobjType::IMAGE) {
      out->put("><img");
      attribute_url(" src=\"", type, alt, url);
      out->put(" alt=\"");
      put_html(*out, alt);
      out->put("\"></p>\n");
    } else {
      out->put("><video");
      attribute_url(" src=\"", type, alt, url);
      out->put(" controls aria-label=\"");
      put_html(*out, alt);
      out->put("\"></video></p>\n");
    }
  }
  void construct() {
    close_paragraph();
    line.kind = LineKind::construct;
  }
  void on_header(std::uint8_t level, std::string_view, Range r) {
    close_paragraph();
    line.header(level, r);
    header_level = level;
    const char open[3] = {'<', 'h', static_cast<char>('0' + level)};
    out->put(std::string_view(open, 3));
    sourcepos(r.begin, r.end);
    out->put('>');
  }
  void on_rule(Range r) {
    construct();
    out->put("<hr");
    sourcepos(r.begin, r.end);
    out->put(">\n");
  }
  // A block as its start tag, its text piece by piece, and its end tag: a
  // stream renders the text as its lines arrive.
  void open_block(VobjType type, Range r) {
    construct();
    block_type = type;
    pending_break = false;
    if (type == VobjType::CODEBLOCK) {
      out->put("<pre");
      block_sourcepos(r);
      out->put("><code");
      const std::string_view lang = code_language(line_at(text, r.begin));
      if (!lang.empty()) {
        out->put(" class=\"language-");
        put_html(*out, lang);
        out->put('"');
      }
      return out->put('>');
    }
    out->put(type == VobjType::NOTE ? "<div class=\"vorn-note\" role=\"note\""
                                    : "<div class=\"vorn-warning\" role=\"note\"");
    block_sourcepos(r);
    out->put('>');
  }
  void block_piece(std::string_view piece) {
    if (block_type == VobjType::CODEBLOCK) return put_html(*out, piece);
    // Line breaks as <br>; the text's last line feed adds nothing.
    while (!piece.empty()) {
      if (pending_break) out->put("<br>\n");
      const std::size_t lf = piece.find('\n');
      put_html(*out, piece.substr(0, lf));
      pending_break = lf != std::string_view::npos;
      piece.remove_prefix(lf == std::string_view::npos ? piece.size() : lf + 1);
    }
  }
  void block_text(BlockText block) {
    block.for_each_piece([this](std::string_view piece) { block_piece(piece); });
  }
  void close_block(std::size_t) {
    out->put(block_type == VobjType::CODEBLOCK ? std::string_view("</code></pre>\n")
                                               : std::string_view("</div>\n"));
  }
  void on_block(VobjType type, BlockText block, Range r) {
    open_block(type, r);
    block_text(block);
    close_block(r.end);
  }
  void on_newline(Range) {
    flush_run();
    if (line.kind == LineKind::header) {
      const char close[6] = {'<', '/', 'h', static_cast<char>('0' + header_level), '>', '\n'};
      out->put(std::string_view(close, 6));
    } else if (line.kind == LineKind::fresh) {
      close_paragraph();  // an empty line
    }
    line.kind = LineKind::fresh;
  }
  void finish() { close_paragraph(); }
  // Between two inline objects: everything written, nothing gathered.
  void settle() { flush_run(); }

  static HtmlRenderer make(const RenderOptions& options, Output* out) {
    return HtmlRenderer{{}, options, out, {}, PositionCounter({}, options.positions)};
  }
  // Renders from here on `window`, which starts at byte `base` of the
  // document, `units` positions into it.
  void set_output(Output* o) { out = o; }
  void rebase(std::string_view window, std::size_t base, std::size_t units) {
    text = window;
    position.rebase(window, base, units);
  }
};

// The first header's line and level, if any: lines are split and tested for
// constructs (blocks skipped whole), nothing else is read.
struct FirstHeader {
  bool found = false;
  std::uint8_t level = 0;
  Range range;
  void on_header(std::uint8_t l, std::string_view, Range r) {
    found = true;
    level = l;
    range = r;
  }
  void on_link(VobjType, std::string_view, std::string_view, Range) {}
  void on_rule(Range) {}
  void on_block(VobjType, BlockText, Range) {}
};

void put_title(std::string_view text, const RenderOptions& options, Output& out) {
  if (!options.title.empty()) return put_html(out, options.title);
  LineCursor lines(text);
  lines.skip(first_line_at(text, reading_of(options)));
  std::string_view line;
  FirstHeader first;
  while (!first.found && lines.next(line)) {
    scan_line_construct(text, line, static_cast<std::size_t>(line.data() - text.data()), lines,
                        first);
  }
  if (!first.found) return out.put("vorn");
  put_header_title(text, first.level, first.range, reading_of(options), out);
}

}  // namespace

void put_header_title(std::string_view text, std::uint8_t level, Range header, Reading reading,
                      Output& out) {
  // The header's content as the text format gives it, escaped.
  auto put = [&out](std::string_view piece) { put_html(out, piece); };
  struct AfterMarker {
    PlainInline<decltype(put)> plain;
    std::size_t content_begin;
    void on_char(std::string_view ch, Range r) {
      if (r.begin >= content_begin) plain.on_char(ch, r);
    }
    void on_text(VobjType type, std::string_view t, Range r) {
      if (r.begin >= content_begin) plain.on_text(type, t, r);
    }
    void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
      if (r.begin >= content_begin) plain.on_link(type, alt, url, r);
    }
  };
  AfterMarker title{{text, put, reading}, header.begin + level + 1u};
  // The display reading scans the content alone; the exact one, the line.
  const std::size_t from = reading == Reading::exact ? header.begin : title.content_begin;
  scan_inline(text.substr(from, header.end - from), from, nullptr, title, reading);
}

void put_page_head_start(const RenderOptions& options, Output& out) {
  out.put("<!DOCTYPE html>\n<html lang=\"");
  out.put(options.lang.empty() ? std::string_view("en") : options.lang);  // checked: [A-Za-z0-9-]
  out.put(
      "\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
}

void put_page_head_end(const RenderOptions& options, Output& out) {
  out.put("</title>\n");
  if (options.css.empty()) {
    out.put("<style>\n");
    out.put(page_style);
    out.put(vorn::stylesheet());
    out.put("</style>\n");
  } else {
    out.put("<link rel=\"stylesheet\" href=\"");
    put_url(out, options.css);
    out.put("\">\n");
  }
  // The content is the page's main landmark, where assistive technology
  // looks for it.
  out.put("</head>\n<body>\n<main>\n");
}

void put_page_foot(Output& out) { out.put("</main>\n</body>\n</html>\n"); }

void render_html(std::string_view text, const RenderOptions& options, Output& out) {
  if (options.standalone) {
    put_page_head_start(options, out);
    put_title(text, options, out);
    put_page_head_end(options, out);
  }
  HtmlRenderer renderer{text, options, &out, {}, PositionCounter(text, options.positions)};
  scan_valid(text, renderer, reading_of(options));
  renderer.finish();
  if (options.standalone) put_page_foot(out);
}

std::unique_ptr<StreamImpl> make_html_stream(const RenderOptions& options, RenderSink sink) {
  return std::make_unique<StreamCore<HtmlRenderer>>(options, sink);
}

}  // namespace vorn::render_detail
