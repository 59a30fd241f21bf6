// The three renderers, each a full pass over a text already known to be
// well-formed UTF-8 without NUL bytes, and their streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "output.hpp"
#include "pending_text.hpp"

namespace vorn::render_detail {

void render_html(std::string_view text, const RenderOptions& options, Output& out);
void render_json(std::string_view text, const RenderOptions& options, Output& out);
void render_text(std::string_view text, const RenderOptions& options, Output& out);

// The standalone page around the content: the head up to the title's text,
// the rest of the head after it, and the end of the page.
void put_page_head_start(const RenderOptions& options, Output& out);
void put_page_head_end(const RenderOptions& options, Output& out);
void put_page_foot(Output& out);
// The page title a header gives: its content as plain text, escaped.
void put_header_title(std::string_view text, std::uint8_t level, Range header, Reading reading,
                      Output& out);

// How many bytes at the front of `s` make whole characters: all of them but
// a character cut off at the end (its lead byte announces more bytes than
// follow it).
inline std::size_t whole_characters(std::string_view s) noexcept {
  const std::size_t n = s.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return c >= 0xC0 && utf8_char_length(c) > back ? n - back : n;
  }
  return n;
}

// A renderer fed the document in pieces (already checked: well-formed
// UTF-8 without NUL bytes so far). A piece may end inside a character,
// whose bytes then wait at the end of the unfinished line.
class StreamImpl {
 public:
  virtual ~StreamImpl() = default;
  // A piece that holds no line feed, pushed after the first piece: it only
  // lengthens the unfinished line. Most pieces of a token stream are such.
  void lengthen_line(std::string_view piece) { pending_.append(piece); }
  LineBytes* line_bytes() noexcept { return pending_.bytes(); }
  // Whether the start of the text is settled (a byte-order mark dropped or
  // not): only then may a piece merely lengthen the line.
  bool started() const noexcept { return started_; }
  // Each returns false once the sink has failed.
  virtual bool push(std::string_view piece) = 0;
  // The rendering of what is not final yet: valid until the next call.
  virtual std::string_view tail() = 0;
  virtual bool finish() = 0;

 protected:
  // What is not rendered yet: the unfinished line (and, where lines wait
  // for later ones, those lines before it).
  PendingText pending_;
  bool started_ = false;
};

std::unique_ptr<StreamImpl> make_html_stream(const RenderOptions& options, RenderSink sink);
std::unique_ptr<StreamImpl> make_json_stream(const RenderOptions& options, RenderSink sink);
std::unique_ptr<StreamImpl> make_text_stream(const RenderOptions& options, RenderSink sink);

}  // namespace vorn::render_detail
