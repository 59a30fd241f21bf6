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
};

struct RenderResult {
  RenderStatus status = RenderStatus::ok;
  std::size_t invalid_at = 0;  // with invalid_input: the byte offset
};

// Whether `tag` is a well-formed language tag: subtags of 1 to 8 ASCII
// letters and digits joined by "-", the first of 2 to 8 letters ("en",
// "pt-BR", "zh-Hant-TW", "de-CH-1996") or the singleton "x" or "i" before
// more ("x-klingon").
bool valid_language_tag(std::string_view tag) noexcept;

// Renders `text` in the format and with the options given into `sink`.
// Exceptions thrown by the sink pass through; render() throws none itself.
RenderResult render(std::string_view text, const RenderOptions& options, RenderSink sink);

// The same into any callable `bool(std::string_view)` (or void: never stops).
template <class Write>
  requires std::is_invocable_v<Write&, std::string_view>
RenderResult render(std::string_view text, const RenderOptions& options, Write&& write) {
  using W = std::remove_reference_t<Write>;
  RenderSink sink{const_cast<void*>(static_cast<const void*>(std::addressof(write))),
                  [](void* context, const char* bytes, std::size_t size) -> bool {
                    W& w = *static_cast<W*>(context);
                    if constexpr (std::is_void_v<std::invoke_result_t<W&, std::string_view>>) {
                      w(std::string_view(bytes, size));
                      return true;
                    } else {
                      return static_cast<bool>(w(std::string_view(bytes, size)));
                    }
                  }};
  return render(text, options, sink);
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

}  // namespace vorn

#endif  // C++20
