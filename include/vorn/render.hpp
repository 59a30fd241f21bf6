// vorn's renderers: a document as HTML, JSON Lines or plain text (C++20,
// namespace vorn). CMake: link `vorn::render`.
//
// Rendering streams: the text is scanned once, without building any object,
// and the output goes to the caller's sink in pieces of at most 16 KiB as it
// is produced, so memory stays flat whatever the document's size. Nothing is
// allocated on the heap (but on the one kind of line <vorn/vorn.hpp> names
// under "Two readings").
//
// What is rendered: the display reading of the markup, as its writer means
// it (see <vorn/vorn.hpp>, "Two readings"): a ":" opens an emoji only as
// ":name:", a "[" a link only as "[alt](address)" with its parentheses
// balanced, a byte-order mark at the start is dropped, a construct's line
// shows no echo of its markers. So "Note: **bold**" renders its bold and
// "See [1] and (2)" stays text. `exact` renders the language's own reading.
//
// What each format holds:
//   html  Every line construct as its element (<h1>, <p><img>, <hr>, <pre><code>,
//         <div class="vorn-note" role="note">, ...); consecutive text lines as
//         one <p>, their lines separated by <br>; spans as <em>, <strong>,
//         <del>, <u>, <code>; links as <a>; known emoji names closed by their
//         colon as their emoji. Everything from the document is escaped
//         (& < > " '), and URLs are percent-encoded and, unless `unsafe`, kept
//         only for the schemes http, https, mailto and tel, relative URLs, and
//         for images data:image/png, gif, jpeg and webp: any other scheme
//         (javascript:, vbscript:, file:, data:text/html, ...), found the way a
//         browser finds it, leaves the attribute empty.
//   json  One JSON object per line per object of the scan, in order:
//         {"type":"CHAR","char":"a"}, {"type":"HEADER","level":1,"text":"Hi"},
//         ... with "begin" and "end" (its source range) when `sourcepos`. In
//         the display reading a link's "url" is its address with "\(",
//         "\)", "\\" read, and a code block's "language" the word after its
//         fence (as in the HTML's class; "" without one); with `exact`, the
//         objects of vorn::parse ("plain").
//   text  What a reader sees, one output line per visited line, no markup.
//
// Input: UTF-8 without NUL bytes. Anything else is refused before a byte is
// written: the result says `invalid_input` and where (the offset that
// vorn::find_invalid gives).
//
// Thread safety: render() keeps no state; any number may run at once.
#pragma once

// Below C++20 the headers cannot compile: say so once, and stop there
// rather than bury it under errors from deep inside them.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vorn's C++ headers need C++20: compile with -std=c++20 (or later)"
#include <vorn/compilation-stops-here-c++20-needed>
#else

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vorn {

enum class RenderFormat { html, json, text };

enum class PositionUnit { bytes, utf16, code_points };

struct RenderOptions {
  RenderFormat format = RenderFormat::html;
  // html: a whole page (doctype, <meta charset="utf-8">, title, stylesheet,
  // body) instead of a fragment.
  bool standalone = false;
  // html, standalone: the page's title. Empty: the plain text of the first
  // header, or "vorn" when there is none.
  std::string_view title;
  // html, standalone: the URL of a stylesheet to link instead of the small
  // built-in one.
  std::string_view css;
  // html, standalone: the page's language, <html lang="...">, a well-formed
  // language tag (see valid_language_tag); empty means "en". Screen readers
  // pick their voice by it.
  std::string_view lang = "en";
  // html: data-sourcepos="B-E" on block elements; json: "begin" and "end".
  bool sourcepos = false;
  // What those positions count: bytes of the UTF-8 text (the default),
  // UTF-16 code units (indices into the text as a JavaScript, Java or C#
  // string) or code points (indices into it as a Python str).
  PositionUnit positions = PositionUnit::bytes;
  // html: keep URLs of every scheme (they are still percent-encoded and
  // escaped). Only for documents whose authors you trust.
  bool unsafe = false;
  // Render the language's exact reading instead of the display reading
  // (see <vorn/vorn.hpp>, "Two readings"): every ":" an emoji to the next
  // one, every "[" a link. json then holds the objects vorn::parse gives.
  bool exact = false;
  // text: a link's address after its text, " (https://...)", where the text
  // does not already say it (it is empty, the URL itself, or the URL
  // without "http://" or "https://") and the address is not dropped (see
  // `unsafe`): for notifications and mail, which keep where a link goes.
  bool links = false;
  // json: consecutive plain characters of a line as one object,
  // {"type":"TEXT","text":"..."} (with "begin" and "end", its range from its
  // first character's start to its last one's end, escapes' backslashes
  // included), instead of one CHAR each: lighter for a renderer of one's own.
  bool merge_text = false;
};

// Where the output goes: `write(context, bytes, size)` is called with each
// piece in order and returns false to stop rendering (a write error).
struct RenderSink {
  void* context = nullptr;
  bool (*write)(void* context, const char* bytes, std::size_t size) = nullptr;
};

enum class RenderStatus {
  ok,             // all of the output reached the sink
  invalid_input,  // ill-formed UTF-8 or a NUL byte at `invalid_at`; nothing written
  write_failed,   // the sink returned false; the output stops there
  invalid_lang,   // options.lang is not a well-formed language tag (whatever the
                  // format); nothing written
  closed,         // a RenderStream that was finished or stopped before
};

struct RenderResult {
  RenderStatus status = RenderStatus::ok;
  std::size_t invalid_at = 0;  // with invalid_input: the byte offset
};

// The stylesheet for the HTML that render() makes: code, notes, warnings and
// media, light and dark (prefers-color-scheme). The standalone page holds it
// after its own rules for the page's width and type; a page of your own links
// or embeds it. (vorn-render --print-css prints it.)
std::string_view stylesheet() noexcept;

// Whether `tag` is a well-formed language tag: subtags of 1 to 8 ASCII
// letters and digits joined by "-", the first of 2 to 8 letters ("en",
// "pt-BR", "zh-Hant-TW", "de-CH-1996") or the singleton "x" or "i" before
// more ("x-klingon").
bool valid_language_tag(std::string_view tag) noexcept;

// Renders `text` in the format and with the options given into `sink`.
// Exceptions thrown by the sink pass through; render() throws none itself.
RenderResult render(std::string_view text, const RenderOptions& options, RenderSink sink);

// The same for a text the caller knows to be well-formed UTF-8, such as the
// UTF-8 that a language runtime keeps for its own strings: only NUL bytes are
// looked for, which saves a pass over the text. On ill-formed text the
// output is not specified (the pass stays within the text, but what it
// writes may be ill-formed too).
RenderResult render_well_formed(std::string_view text, const RenderOptions& options,
                                RenderSink sink);

namespace render_detail {
// A sink that calls `write`, a callable `bool(std::string_view)` (or void:
// never stops), which must outlive it.
template <class Write>
RenderSink sink_calling(Write& write) noexcept {
  return RenderSink{const_cast<void*>(static_cast<const void*>(std::addressof(write))),
                    [](void* context, const char* bytes, std::size_t size) -> bool {
                      Write& w = *static_cast<Write*>(context);
                      if constexpr (std::is_void_v<std::invoke_result_t<Write&, std::string_view> >) {
                        w(std::string_view(bytes, size));
                        return true;
                      } else {
                        return static_cast<bool>(w(std::string_view(bytes, size)));
                      }
                    }};
}
}  // namespace render_detail

// Both into any callable `bool(std::string_view)` (or void: never stops).
template <class Write>
requires std::is_invocable_v<Write&, std::string_view> RenderResult
render(std::string_view text, const RenderOptions& options, Write&& write) {
  return render(text, options, render_detail::sink_calling(write));
}
template <class Write>
requires std::is_invocable_v<Write&, std::string_view> RenderResult
render_well_formed(std::string_view text, const RenderOptions& options, Write&& write) {
  return render_well_formed(text, options, render_detail::sink_calling(write));
}

// The output as a string (empty when the input is refused; `result`, if
// given, tells why).
inline std::string render_to_string(std::string_view text, const RenderOptions& options = {},
                                    RenderResult* result = nullptr) {
  std::string out;
  const RenderResult r = render(text, options, [&out](std::string_view s) { out.append(s); });
  if (result != nullptr) *result = r;
  return out;
}

namespace render_detail {
class StreamImpl;

// UTF-8 checked by an automaton, one step a byte, its state carried from
// piece to piece: 0 between characters; 6, 12 one or two continuation bytes
// to come; 18 two after E0 (the next A0-BF), 24 two after ED (the next
// 80-9F), 30 three, 36 three after F0 (the next 90-BF), 42 three after F4
// (the next 80-8F); 48 ill-formed (a NUL among the causes). Each byte's
// transitions are one word, the next state for state s in its bits s to s
// + 5, so that a step is a shift: the only work that waits for the step
// before (x86's shift takes its count's low six bits, so the mask is free).
struct Utf8Automaton {
  static constexpr unsigned ill_formed = 48;
  std::uint64_t rows[256] = {};

  constexpr unsigned step(unsigned state, unsigned char c) const noexcept {
    return static_cast<unsigned>(rows[c] >> (state & 63)) & 63;
  }
  // The same for steps in a row: the state in the low six bits of `at`,
  // above them what the shifts left, which the next shift ignores.
  constexpr std::uint64_t run(std::uint64_t at, unsigned char c) const noexcept {
    return rows[c] >> (at & 63);
  }

  constexpr Utf8Automaton() {
    // Byte classes: 0 NUL, 1 ASCII, 2 80-8F, 3 90-9F, 4 A0-BF, 5 C2-DF, 6
    // E0, 7 E1-EC and EE-EF, 8 ED, 9 F0, 10 F1-F3, 11 F4, 12 C0, C1, F5-FF.
    // The next state by state (in sixes) and class.
    constexpr unsigned char next[9][13] = {
        // NUL ASCII 80 90 A0 C2 E0 E1 ED F0 F1 F4 bad
        {8, 0, 8, 8, 8, 1, 3, 2, 4, 6, 5, 7, 8},  // between characters
        {8, 8, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8},  // one to come
        {8, 8, 1, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8},  // two
        {8, 8, 8, 8, 1, 8, 8, 8, 8, 8, 8, 8, 8},  // two after E0
        {8, 8, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // two after ED
        {8, 8, 2, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8},  // three
        {8, 8, 8, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8},  // three after F0
        {8, 8, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // three after F4
        {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // ill-formed
    };
    for (unsigned c = 0; c < 256; ++c) {
      const unsigned k = c == 0      ? 0
                         : c < 0x80  ? 1
                         : c < 0x90  ? 2
                         : c < 0xA0  ? 3
                         : c < 0xC0  ? 4
                         : c < 0xC2  ? 12
                         : c < 0xE0  ? 5
                         : c == 0xE0 ? 6
                         : c == 0xED ? 8
                         : c < 0xF0  ? 7
                         : c == 0xF0 ? 9
                         : c < 0xF4  ? 10
                         : c == 0xF4 ? 11
                                     : 12;
      for (unsigned s = 0; s < 9; ++s) rows[c] |= std::uint64_t{next[s][k] * 6u} << (s * 6);
    }
  }
};
inline constexpr Utf8Automaton utf8_automaton{};

// Eight bytes at once: not 0 when a byte of `w` is 0, or `c`. Whole tokens
// are tested this way, a word each.
constexpr std::uint64_t has_zero_byte(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  return (w - ones) & ~w & (ones * 0x80);
}
constexpr std::uint64_t has_byte(std::uint64_t w, char c) noexcept {
  return has_zero_byte(w ^ (0x0101010101010101ull * static_cast<unsigned char>(c)));
}

// The unfinished line's bytes, where RenderStream::push appends a token
// itself, without a call (the stream owns them).
struct LineBytes {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};
}  // namespace render_detail

// A document rendered as it arrives: an assistant's reply token by token, a
// message being typed, a log as it grows. Push the text in pieces of any
// size (a piece may end inside a character, between CR and LF, inside a
// marker); what is final goes to the sink at once, and never changes:
//
//   vorn::RenderStream stream(options, sink);
//   stream.push(piece);          // the lines this piece finished, to `sink`
//   show(committed, stream.tail());  // ... and the rest, provisionally
//   stream.finish();             // the rest, to `sink`
//
// After each push, what the sink has received followed by tail() is, byte
// for byte, what render() gives for all the text pushed so far (up to its
// last whole character: the bytes of an unfinished one wait for the rest),
// and after finish() the sink holds exactly render()'s output for the whole
// text. Only the unfinished line is provisional: a finished line is rendered
// once, when its line feed arrives, and an open block's start tag and lines
// go out as they arrive (its end tag, or a paragraph's, is in the tail).
//
// Cost: a push costs time in proportion to its own bytes; tail() in
// proportion to the unfinished line. The stream keeps that line and a small
// state, never the document. Where a start tag needs what comes later, the
// element waits whole: in html with `sourcepos`, a paragraph or block (its
// data-sourcepos holds its end); with `standalone` and no `title`, all
// output until the first header (the page's title) has arrived.
//
// Memory: the stream's buffers grow on the heap; push, tail and finish
// throw std::bad_alloc when that fails (the stream is then unusable).
//
// Errors: ill-formed UTF-8 or a NUL byte stops the stream with
// `invalid_input` and its byte offset in the whole text. What went to the
// sink cannot be taken back, so the stream first renders the text before the
// bad byte as if it ended there: the sink has the complete rendering of that
// text (no element left open) and nothing after it. Every later call
// returns the same result. A failed sink stops it the same way
// with `write_failed`. Once finished, push and finish return `closed`.
//
// One stream serves one thread at a time; streams are independent.
class RenderStream {
 public:
  // The options of render(); their strings are copied. A `lang` that is not
  // a well-formed language tag stops the stream with `invalid_lang`.
  RenderStream(const RenderOptions& options, RenderSink sink);
  // The same into any callable `bool(std::string_view)` (or void: never
  // stops), which the stream keeps.
  template <class Write>
  requires(std::is_invocable_v<Write&, std::string_view> &&
           !std::is_same_v<std::remove_cvref_t<Write>, RenderSink>)
      RenderStream(const RenderOptions& options, Write write)
      : RenderStream(
            options,
            std::make_unique<std::function<bool(std::string_view)> >(
                [w = std::move(write)](std::string_view s) mutable -> bool {
                  if constexpr (std::is_void_v<std::invoke_result_t<Write&, std::string_view> >) {
                    w(s);
                    return true;
                  } else {
                    return static_cast<bool>(w(s));
                  }
                })) {}
  ~RenderStream();
  RenderStream(RenderStream&&) noexcept;
  RenderStream& operator=(RenderStream&&) noexcept;

  RenderResult push(std::string_view piece) {
    // A token of four to eight bytes that finishes no line, most pieces of a
    // token stream, only lengthens the unfinished line: appended right here.
    // Its first and last four bytes (they may overlap) are tested as one
    // word; unless they are ASCII after a whole character, the automaton
    // checks them too.
    render_detail::LineBytes* const line = line_.bytes;
    const std::size_t n = piece.size();
    if (line != nullptr && n - 4 <= 4 && line->capacity - line->size >= 8) {
      std::uint32_t first;
      std::uint32_t last;
      std::memcpy(&first, piece.data(), 4);
      std::memcpy(&last, piece.data() + n - 4, 4);
      const std::uint64_t word = first | std::uint64_t{last} << 32;
      // Only a NUL or a line feed stops a token here, and bytes below 0x0B
      // are rare in text: one subtraction finds the tokens with none (ASCII
      // ones need nothing more, others go through the automaton), and only
      // a token with a tab or another such byte is tested for the two.
      constexpr std::uint64_t high = 0x8080808080808080ull;
      const std::uint64_t below = word - 0x0B0B0B0B0B0B0B0Bull;
      const bool fits =
          ((below | word) & high) == 0
              ? utf8_state_ == 0 || take_utf8(piece)
              : ((below & ~word & high) == 0 ||
                 (render_detail::has_zero_byte(word) | render_detail::has_byte(word, '\n')) == 0) &&
                    take_utf8(piece);
      if (fits) {
        char* const to = line->data + line->size;
        std::memcpy(to, &first, 4);
        std::memcpy(to + n - 4, &last, 4);
        line->size += n;
        offset_ += n;
        return {};
      }
    }
    return push_any(piece);
  }
  // The provisional rendering of what is not final yet; valid until the
  // next call on the stream. Empty once the stream has finished or stopped.
  std::string_view tail();
  RenderResult finish();

  // ok while the stream takes input; what stopped it; `closed` once it
  // has finished.
  RenderResult state() const noexcept {
    return finished_ ? RenderResult{RenderStatus::closed, 0} : state_;
  }

  // How many bytes the stream has taken, those of an unfinished character
  // included.
  std::size_t size() const noexcept { return offset_; }

 private:
  using Writer = std::function<bool(std::string_view)>;
  RenderStream(const RenderOptions& options, std::unique_ptr<Writer> write);
  RenderResult push_any(std::string_view piece);
  RenderResult push_bytes(std::string_view piece);
  // A token of four to eight bytes without a NUL or line feed, through
  // the automaton from where the piece before left off: false, with nothing
  // done, if it is ill-formed (the general path then says where).
  bool take_utf8(std::string_view piece) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    const auto& utf8 = render_detail::utf8_automaton;
    std::uint64_t at = utf8_state_;
    at = utf8.run(at, p[0]);
    at = utf8.run(at, p[1]);
    at = utf8.run(at, p[2]);
    at = utf8.run(at, p[3]);
    for (std::size_t i = 4; i < n; ++i) at = utf8.run(at, p[i]);
    const auto state = static_cast<unsigned>(at & 63);
    if (state == utf8.ill_formed) return false;
    if (state != 0) {
      // The last character is cut: where its lead byte lies (in this piece,
      // since at most three bytes finish the one before), for an error in
      // the bytes that should finish it.
      std::size_t lead = n - 1;
      while ((p[lead] & 0xC0) == 0x80) --lead;
      lead_at_ = offset_ + lead;
    }
    utf8_state_ = static_cast<unsigned char>(state);
    return true;
  }
  std::size_t step(const unsigned char* p, std::size_t i, std::size_t n, bool& lf,
                   std::size_t& bad_at) noexcept;
  RenderResult fail(RenderResult r);
  // Renders what has come as a whole text, then fails with `r`.
  RenderResult fail_after_finishing(RenderResult r);

  std::unique_ptr<Writer> writer_;  // a callable the stream keeps, where its sink points
  std::unique_ptr<render_detail::StreamImpl> impl_;
  // impl_, where a token may take the shortcut; a move leaves it behind.
  struct Shortcut {
    render_detail::StreamImpl* to = nullptr;
    render_detail::LineBytes* bytes = nullptr;  // to's unfinished line
    Shortcut() = default;
    Shortcut(Shortcut&& o) noexcept
        : to(std::exchange(o.to, nullptr)), bytes(std::exchange(o.bytes, nullptr)) {}
    Shortcut& operator=(Shortcut&& o) noexcept {
      to = std::exchange(o.to, nullptr);
      bytes = std::exchange(o.bytes, nullptr);
      return *this;
    }
  } line_;
  RenderResult state_;
  bool finished_ = false;
  std::size_t offset_ = 0;  // bytes taken
  // Where the last character taken stands in the UTF-8 check (0: it is
  // whole; see Utf8Automaton), and where that character starts.
  unsigned char utf8_state_ = 0;
  std::size_t lead_at_ = 0;
};

}  // namespace vorn

#endif  // C++20
