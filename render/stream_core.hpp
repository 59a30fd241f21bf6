// Rendering a document that arrives in pieces, with the renderers that
// render it whole.
//
// A finished line never changes meaning, so each line is rendered once, as
// soon as its line feed arrives, with the renderer's state carried from the
// line before. Only a block waits for the lines after its opening line: its
// start tag and its text go out as they arrive, and its end tag when the
// terminator comes. What has not arrived whole yet (the unfinished line) is
// rendered on request, from a copy of the state, as if the document ended
// there: the tail.
//
// A token mostly lengthens the unfinished line, and the objects at its front
// are final long before it ends: an object that closed a few bytes before
// the end of what has arrived renders the same however the line goes on. A
// tail renders those once and keeps them (LineMemo), and then renders only
// what follows them: a token costs what it adds, not its line again.
//
// Two things look ahead further, and wait: in HTML with source positions a
// paragraph's or block's start tag holds where it ends, so its lines are kept
// until it ends and then rendered together; a standalone page without a
// title takes it from the first header, so the output is held until one is
// read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "escape.hpp"
#include "line_state.hpp"
#include "output.hpp"
#include "plain_line.hpp"
#include "positions.hpp"
#include "renderers.hpp"

namespace vorn::render_detail {

inline bool append_to_string(void* s, const char* bytes, std::size_t n) {
  static_cast<std::string*>(s)->append(bytes, n);
  return true;
}

// The first header's title, escaped, once a line has given it.
struct PageTitle {
  bool found = false;
  std::string text;
};

// `R` is one of the renderers. Besides the scan's visitor members it has:
//   static R make(const RenderOptions&, Output*);
//   void rebase(std::string_view window, std::size_t base, std::size_t units);
//   void set_output(Output*);
//   void open_block(VobjType, Range), block_text(BlockText), close_block(std::size_t end);
//   void settle();  // between inline objects: write out what is gathered
//   void finish();
// and is copied for a tail. Within a text line, a renderer that has settled
// after an inline object is in the same state after every one of them (the
// line has opened its paragraph or line break; nothing else changes), which
// is what lets LineMemo keep one copy for the line.
template <class R>
class StreamCore final : public StreamImpl {
 public:
  StreamCore(const RenderOptions& options, RenderSink sink)
      : title_(options.title),
        css_(options.css),
        lang_(options.lang),
        options_(options),
        sink_(sink),
        out_(RenderSink{this, &StreamCore::deliver}),
        trailer_out_(RenderSink{&trailer_, &append_to_string}),
        tail_out_(RenderSink{&tail_, &append_to_string}),
        renderer_(R::make(options_, &out_)) {
    options_.title = title_;
    options_.css = css_;
    options_.lang = lang_;
    reading_ = reading_of(options_);
    const bool html = options_.format == RenderFormat::html;
    hold_ = html && options_.sourcepos;
    page_ = html && options_.standalone;
    counts_units_ = options_.sourcepos && options_.positions != PositionUnit::bytes;
    if (page_ && !title_.empty()) {
      put_head(out_, title_, true);
    } else if (page_) {
      holding_page_ = true;
    }
  }

  bool push(std::string_view piece) override {
    if (!started_) return start(piece);
    if (hold_) {
      push_held(piece);
    } else {
      push_lines(piece);
    }
    return settle();
  }

  std::string_view tail() override {
    tail_.clear();
    // Only a plain unfinished line is memoised: a block's line renders
    // without a scan, held lines may be many, a page's head may change.
    const bool memo = !hold_ && !page_ && !in_block_;
    if (memo && memo_.at == pending_at_ && memo_.r) return tail_from_memo();
    if (memo) memo_.start(pending_at_);
    R r = renderer_;
    r.set_output(&tail_out_);
    PageTitle title = page_title_;
    render_rest(r, tail_out_, holding_page_ ? &title : nullptr, memo ? &memo_ : nullptr);
    if (memo) keep_memo();
    // Most tails fit the output's buffer: read there, without a copy.
    if (!page_ && tail_.empty()) return tail_out_.take();
    tail_out_.flush();
    if (page_) {
      std::string head;
      if (holding_page_) {
        Output o(RenderSink{&head, &append_to_string});
        put_head(o, title.found ? std::string_view(title.text) : std::string_view("vorn"), false);
        o.put(held_out_);
        o.flush();
        tail_.insert(0, head);
      }
      put_page_foot(tail_out_);
      tail_out_.flush();
    }
    return tail_;
  }

  bool finish() override {
    render_rest(renderer_, out_, holding_page_ ? &page_title_ : nullptr, nullptr);
    if (page_) {
      if (holding_page_) {
        if (!page_title_.found) page_title_ = {true, "vorn"};
        release_page();
      }
      put_page_foot(out_);
    }
    return settle();
  }

 private:
  // The front of the unfinished line whose inline objects are final: the
  // line is no construct's, and each object ended at least `ahead` bytes
  // before the end of what had arrived (no rule looks further past an
  // object), none of them a plain character that a later one could make
  // part of an object.
  struct LineMemo {
    static constexpr std::size_t ahead = 4;
    // A line's first four bytes settle whether it is a construct's; no
    // object is final before they have come.
    static_assert(ahead >= 4);
    std::size_t at = static_cast<std::size_t>(-1);  // where its line starts in the document
    std::size_t end = 0;                            // the front's size in bytes
    // The size of its rendering (with what the line opens with), which is
    // where the last tail left it: at the start of the tail's output buffer.
    std::size_t out_size = 0;
    std::optional<R> r;  // the renderer after the front, settled
    bool stuck = false;  // no later object of this scan is final

    void start(std::size_t line_at) {
      at = line_at;
      end = 0;
      out_size = 0;
      r.reset();
      stuck = false;
    }
  };

  // The scan's objects of one stretch of complete lines, passed on to a
  // renderer with their ranges in its window. When more is to come, a block
  // that runs to the end of the stretch is open: its start tag and text go
  // out now, the rest of its opening line waits for its end.
  struct Batch {
    R& r;
    StreamCore& core;
    std::string_view window;
    std::size_t shift;  // where the scanned stretch starts in the window
    std::size_t size;   // the stretch's size
    bool more;
    PageTitle* title;
    LineMemo* memo = nullptr;  // the unfinished line's, moved on as objects become final

    Range at(Range g) const noexcept { return {g.begin + shift, g.end + shift}; }
    void on_char(std::string_view s, Range g) {
      r.on_char(s, at(g));
      if (memo != nullptr) passed(s, at(g));
    }
    void on_plain(std::string_view s, Range g, std::size_t n) requires PlainRunVisitor<R> {
      const Range w = at(g);
      if (memo != nullptr && !memo->stuck && w.end + LineMemo::ahead > window.size() &&
          s.data() == window.data() + w.begin && s.size() == w.size()) {
        // A run into the last bytes: its characters before them are final
        // on their own, and the memo moves past them.
        std::size_t cut = window.size() - std::min(window.size(), LineMemo::ahead);
        while (cut > w.begin && (static_cast<unsigned char>(window[cut]) & 0xC0) == 0x80) --cut;
        // A span's opener that opened nothing ("**", "__") is one token: the
        // scan goes on after all of it, and from inside it would read it anew.
        if (cut > w.begin && !detail::is_inline_marker(static_cast<unsigned char>(s[0]))) {
          const std::string_view front = s.substr(0, cut - w.begin);
          const std::size_t front_chars =
              PositionCounter::units_in(front, PositionUnit::code_points);
          r.on_plain(front, Range{w.begin, cut}, front_chars);
          passed(front, Range{w.begin, cut});
          s.remove_prefix(front.size());
          r.on_plain(s, Range{cut, w.end}, n - front_chars);
          memo->stuck = true;
          return;
        }
      }
      r.on_plain(s, w, n);
      if (memo != nullptr) passed(s, w);
    }
    void on_text(VobjType t, std::string_view s, Range g) {
      r.on_text(t, s, at(g));
      if (memo != nullptr) passed({}, at(g));
    }
    void on_link(VobjType t, std::string_view alt, std::string_view url, Range g) {
      r.on_link(t, alt, url, at(g));
      if (memo != nullptr) {
        if (t == VobjType::URL && !(core.reading_ == Reading::display &&
                                    is_bare_address(alt, url) && !address_ended(at(g).end))) {
          passed({}, at(g));
        } else {
          memo->stuck = true;  // an image or video line, or an address that may go on
        }
      }
    }
    // An opener that nothing closes yet: the rest of the line may.
    void on_unclosed(VobjType, Range) {
      if (memo != nullptr) memo->stuck = true;
    }
    // Whether a bare address that ends at `end` (and the punctuation left
    // outside it) is followed by the blank or "<" that ended it: if not,
    // more of the line could make its end part of it.
    bool address_ended(std::size_t end) const noexcept {
      for (std::size_t i = end; i < window.size(); ++i) {
        if (is_blank(window[i]) || window[i] == '<') return true;
      }
      return false;
    }
    // After the inline object at `w`: whether it is final, and with it all
    // before it. `plain` is its text if it is a plain character or run.
    void passed(std::string_view plain, Range w) {
      if (memo->stuck) return;
      if (w.end + LineMemo::ahead > window.size() || !final_plain(plain)) {
        memo->stuck = true;  // nor is anything after it
        return;
      }
      // Inside a row of one marker ("___", "****") the scan may stand in the
      // middle of a span's opener that opened nothing, which it reads as one
      // token: read again from there, the rest of the row would read anew.
      // The front moves on past the row.
      if (!plain.empty() && detail::is_inline_marker(static_cast<unsigned char>(plain.back())) &&
          window[w.end] == plain.back())
        return;
      if constexpr (requires { r.can_memo(); }) {
        if (!r.can_memo()) return;  // a point further on may do
      }
      r.settle();
      memo->end = w.end;
      memo->out_size = core.tail_out_.buffered().size();
      if (!memo->r) memo->r.emplace(r);
    }
    // Whether plain characters stay plain however the line goes on. In the
    // display reading a ":" becomes an emoji's if a name and a ":" follow
    // it, a "[" becomes a link's if its "](" and ")" come, and the front of
    // a web address near the end of what has arrived may become one's (a
    // span's opener that nothing closes yet is told by on_unclosed); in the
    // exact reading none is ever plain.
    bool final_plain(std::string_view plain) const noexcept {
      if (plain.empty() || core.reading_ == Reading::exact) return true;
      if (plain.data() < window.data() ||
          plain.data() + plain.size() > window.data() + window.size())
        return false;  // not the line's own bytes: nothing to go by
      if (std::memchr(plain.data(), '[', plain.size()) != nullptr) return false;
      // An address's front is at most "https://" long.
      const auto first = static_cast<std::size_t>(plain.data() - window.data());
      const std::size_t last = first + plain.size();
      for (std::size_t q = std::max(first, window.size() - std::min<std::size_t>(window.size(), 8));
           q < last; ++q) {
        if (may_lead_address(window[q]) && (q == 0 || opens_address_after(window[q - 1])) &&
            address_undecided(window.substr(q)))
          return false;
      }
      const char* p = plain.data();
      const char* const end = p + plain.size();
      while ((p = static_cast<const char*>(
                  std::memchr(p, ':', static_cast<std::size_t>(end - p)))) != nullptr) {
        // Its name would run over the name characters after it: it must
        // end before the end of what has arrived (and not in a ":", or the
        // ":" would not be plain).
        std::size_t q = static_cast<std::size_t>(p - window.data()) + 1;
        while (q < window.size() && is_emoji_name_char(window[q])) ++q;
        if (q >= window.size()) return false;
        ++p;
      }
      return true;
    }
    void on_header(std::uint8_t level, std::string_view content, Range g) {
      if (memo != nullptr) memo->stuck = true;
      if (title != nullptr && !title->found) {
        title->found = true;
        Output o(RenderSink{&title->text, &append_to_string});
        put_header_title(window, level, at(g), core.reading_, o);
        o.flush();
      }
      r.on_header(level, content, at(g));
    }
    void on_rule(Range g) {
      if (memo != nullptr) memo->stuck = true;
      r.on_rule(at(g));
    }
    void on_block(VobjType t, BlockText text, Range g) {
      if (memo != nullptr) memo->stuck = true;
      if (more && g.end == size) return core.open_block(r, t, text, at(g));
      r.on_block(t, text, at(g));
    }
    void on_newline(Range g) { r.on_newline(at(g)); }
  };

  // Whether the text opens with a byte-order mark (no part of the document,
  // though its bytes count) is known once three bytes or a line feed have
  // come: until then they wait.
  bool start(std::string_view piece) {
    pending_.append(piece);
    if (pending_.size() < byte_order_mark.size() &&
        pending_.view().find('\n') == std::string_view::npos) {
      return settle();
    }
    started_ = true;
    const std::size_t mark = first_line_at(pending_.view(), reading_);
    advance(pending_.view().substr(0, mark));
    const std::string first(pending_.view().substr(mark));
    pending_.clear();
    return push(first);
  }

  static bool deliver(void* context, const char* bytes, std::size_t size) {
    auto* self = static_cast<StreamCore*>(context);
    if (self->holding_page_) {
      self->held_out_.append(bytes, size);
      return true;
    }
    return self->sink_.write(self->sink_.context, bytes, size);
  }

  void put_head(Output& o, std::string_view title, bool escape) {
    put_page_head_start(options_, o);
    if (escape) {
      put_html(o, title);
    } else {
      o.put(title);
    }
    put_page_head_end(options_, o);
  }

  // The page's head is known: it goes out, then what was held.
  void release_page() {
    out_.flush();
    holding_page_ = false;
    put_head(out_, page_title_.text, false);
    out_.put(held_out_);
    held_out_.clear();
    held_out_.shrink_to_fit();
  }

  bool settle() {
    if (holding_page_ && page_title_.found) release_page();
    out_.flush();
    return !out_.failed();
  }

  // Moves the start of what is pending past `done`.
  void advance(std::string_view done) {
    pending_at_ += done.size();
    if (counts_units_) pending_units_ += PositionCounter::units_in(done, options_.positions);
  }

  void scan(R& r, std::string_view window, std::size_t from, bool more, PageTitle* title,
            LineMemo* memo = nullptr) {
    const std::string_view part = window.substr(from);
    Batch batch{r, *this, window, from, part.size(), more, title, memo};
    if (reading_ == Reading::exact) {
      detail::scan_text<Reading::exact>(part, true, batch, false);
    } else {
      detail::scan_text<Reading::display>(part, true, batch, false);
    }
    if (opened_) {
      // The rest of the opening line went to the trailer.
      opened_ = false;
      trailer_out_.flush();
      r.set_output(&out_);
    }
  }

  void open_block(R& r, VobjType type, BlockText text, Range g) {
    r.open_block(type, g);
    r.block_text(text);
    in_block_ = true;
    terminator_ = type == VobjType::CODEBLOCK ? code_fence
                  : type == VobjType::NOTE    ? note_fence
                                              : warning_fence;
    trailer_.clear();
    r.set_output(&trailer_out_);
    opened_ = true;
  }

  // A block's end at byte `end` of the renderer's window: its end tag, then
  // what its opening line gave after it.
  void close_block(R& r, Output& o, std::size_t end) {
    r.close_block(end);
    o.put(trailer_);
  }

  // Complete lines (`text` ends with a line feed) at the pending start.
  void take_lines(std::string_view text) {
    renderer_.rebase(text, pending_at_, pending_units_);
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (in_block_) {
        pos = take_block_lines(text, pos);
      } else {
        scan(renderer_, text, pos, true, holding_page_ ? &page_title_ : nullptr);
        pos = text.size();
      }
    }
    advance(text);
  }

  // Complete lines at the pending start, as take_lines. A line of plain
  // characters alone (as most lines of prose are) yields its characters (in
  // one run, for a renderer that takes runs) and its line break whatever
  // comes before it, and an empty line its line break: the renderer takes
  // those without a scan. `one`: `line` is one line, and
  // the bytes after it may be read, as pending bytes may.
  void take_line(std::string_view line, bool one) {
    std::size_t content = line.size() - 1;
    if (content != 0 && line[content - 1] == '\r') --content;
    std::size_t chars = 0;
    const std::string_view text(line.data(), content);
    // Only where the bytes after the line may be read (see is_plain_line).
    auto plain = [&] {
      return reading_ == Reading::exact ? is_plain_line(text, chars)
                                        : is_plain_line<Reading::display>(text, chars);
    };
    if (!in_block_ && (one || content == 0) && plain()) {
      renderer_.rebase(line, pending_at_, pending_units_);
      Batch batch{renderer_, *this, line, 0, line.size(), true, nullptr};
      if constexpr (PlainRunVisitor<R>) {
        if (content != 0) batch.on_plain(text, Range{0, content}, chars);
      } else {
        // A renderer that takes characters one by one (JSON: an object each).
        for (std::size_t i = 0; i < content;) {
          const std::size_t n = utf8_char_length(static_cast<unsigned char>(text[i]));
          batch.on_char(std::string_view(text.data() + i, n), Range{i, i + n});
          i += n;
        }
      }
      batch.on_newline(Range{content, line.size()});
      advance(line);
      return;
    }
    take_lines(line);
  }

  // The open block's lines from `pos`, up to its terminator. Returns where
  // the lines after it start.
  std::size_t take_block_lines(std::string_view text, std::size_t pos) {
    LineCursor lines(text.substr(pos));
    std::string_view line;
    std::size_t content = 0;
    while (lines.next(line)) {
      if (line == terminator_) {
        if (content != 0) renderer_.block_text(BlockText{text.substr(pos, content)});
        close_block(renderer_, out_, pos + content + terminator_.size());
        in_block_ = false;
        return pos + lines.position();
      }
      content = lines.position();
    }
    renderer_.block_text(BlockText{text.substr(pos)});
    return text.size();
  }

  void push_lines(std::string_view piece) {
    // Most pieces of a token stream hold no line feed: one look from the
    // end tells.
    const std::size_t last = piece.rfind('\n');
    if (last == std::string_view::npos) {
      pending_.append(piece);
      return;
    }
    std::size_t from = 0;
    if (!pending_.empty()) {
      // The unfinished line ends in this piece.
      // Mostly within a token's few bytes, where a loop costs less than a
      // call; further on, a long piece is searched as a whole.
      const std::size_t near = std::min<std::size_t>(piece.size(), 16);
      std::size_t lf = 0;
      while (lf < near && piece[lf] != '\n') ++lf;
      if (lf == near) lf = piece.find('\n', near);
      pending_.append(std::string_view(piece.data(), lf + 1));
      take_line(pending_, true);
      pending_.clear();
      from = lf + 1;
    }
    if (from <= last) take_line(std::string_view(piece.data() + from, last + 1 - from), false);
    pending_.assign(std::string_view(piece.data() + last + 1, piece.size() - last - 1));
  }

  // HTML with source positions: lines wait while they may belong to an open
  // paragraph or block, whose start tag says where it ends.
  void push_held(std::string_view piece) {
    pending_.append(piece);
    std::size_t lf;
    while ((lf = pending_.view().find('\n', classified_)) != std::string_view::npos) {
      std::string_view line(pending_.data() + classified_, lf - classified_);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      classify(line, classified_, lf + 1);
      classified_ = lf + 1;
    }
    if (safe_ == 0) return;
    const std::string_view ready(pending_.data(), safe_);
    renderer_.rebase(ready, pending_at_, pending_units_);
    scan(renderer_, ready, 0, false, holding_page_ ? &page_title_ : nullptr);
    advance(ready);
    pending_.erase_front(safe_);
    classified_ -= safe_;
    safe_ = 0;
  }

  // The complete line `line` at [a, b) of what is pending: whether it ends
  // what is held, and whether it starts something to hold.
  void classify(std::string_view line, std::size_t a, std::size_t b) {
    if (held_ == Held::block) {
      if (line == terminator_) {
        held_ = Held::none;
        safe_ = b;
      }
      return;
    }
    const detail::ConstructSeen construct = detail::construct_of(line);
    if (held_ == Held::paragraph) {
      if (!line.empty() && !construct.seen) return;  // the paragraph goes on
      held_ = Held::none;
      safe_ = a;
    }
    if (construct.block) {
      held_ = Held::block;
      terminator_ = block_terminator(line);
    } else if (line.empty() || construct.seen) {
      safe_ = b;
    } else {
      held_ = Held::paragraph;
    }
  }

  // Renders what is pending as the end of the document, with `r` (the
  // state itself at the end, a copy of it for a tail) into `o`.
  // With `memo`, the memo of the unfinished line moves on as its objects
  // turn out final.
  void render_rest(R& r, Output& o, PageTitle* title, LineMemo* memo) {
    const std::string_view rest = whole_rest();
    r.rebase(rest, pending_at_, pending_units_);
    if (in_block_) {
      // The unfinished line is the block's last line, or its terminator.
      if (!rest.empty() && rest != terminator_) r.block_text(BlockText{rest});
      close_block(r, o, rest.size());
    } else {
      scan(r, rest, 0, false, title, memo);
    }
    r.finish();
  }

  // What is pending up to the last whole character: the bytes of a cut one wait.
  std::string_view whole_rest() const noexcept {
    return pending_.view().substr(0, whole_characters(pending_.view()));
  }

  // A tail that renders the unfinished line's final objects from the memo
  // and scans only what follows them.
  std::string_view tail_from_memo() {
    const std::string_view rest = whole_rest();
    tail_out_.take_back(memo_.out_size);
    R r = *memo_.r;
    r.set_output(&tail_out_);
    r.rebase(rest, pending_at_, pending_units_);
    memo_.stuck = false;
    Batch batch{r, *this, rest, 0, rest.size(), false, nullptr, &memo_};
    // What follows the memo is mostly a few tokens: read byte by byte, it
    // costs less than classifying the 64-byte blocks it lies in.
    if (detail::vector_masks && rest.size() - memo_.end >= 64) {
      ByteClasses classes(rest, true, reading_ == Reading::display);
      scan_line_after(rest, memo_.end, &classes, batch);
    } else {
      scan_line_after(rest, memo_.end, nullptr, batch);
    }
    batch.on_newline(Range{rest.size(), rest.size()});
    r.finish();
    keep_memo();
    if (tail_.empty()) return tail_out_.take();
    tail_out_.flush();
    return tail_;
  }

  // The inline objects of the unfinished line `line` from byte `at` on.
  void scan_line_after(std::string_view line, std::size_t at, ByteClasses* classes, Batch& batch) {
    if (reading_ == Reading::exact) {
      scan_inline_as<Reading::exact>(line, 0, classes, batch, nullptr, at);
    } else {
      DisplayLinks links;
      scan_inline_as<Reading::display>(line, 0, classes, batch, &links, at);
    }
  }

  // After a tail's scan: a line too long for the output's buffer (which
  // holds the memo's rendering) gets no memo.
  void keep_memo() {
    if (memo_.r && !tail_.empty()) memo_.r.reset();
  }

  enum class Held { none, paragraph, block };

  std::string title_, css_, lang_;  // the options' strings, owned
  RenderOptions options_;
  Reading reading_ = Reading::display;
  RenderSink sink_;
  bool hold_ = false;
  bool page_ = false;
  bool counts_units_ = false;

  // What is pending (see StreamImpl) starts at byte `pending_at_` of the
  // document, `pending_units_` positions in.
  std::size_t pending_at_ = 0;
  std::size_t pending_units_ = 0;

  // An open block: its terminator, and what its opening line gives after
  // the block (in JSON of the exact reading, its objects and its NL).
  bool in_block_ = false;
  bool opened_ = false;
  std::string_view terminator_;
  std::string trailer_;

  // With `hold_`: what the held lines belong to, how far lines are read,
  // and how far they can be rendered.
  Held held_ = Held::none;
  std::size_t classified_ = 0;
  std::size_t safe_ = 0;

  // A standalone page without a title: the output waits for the first header.
  bool holding_page_ = false;
  PageTitle page_title_;
  std::string held_out_;

  std::string tail_;
  LineMemo memo_;
  Output out_;
  Output trailer_out_;
  Output tail_out_;
  R renderer_;
};

}  // namespace vorn::render_detail
