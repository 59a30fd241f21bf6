// vorn::RenderStream: pieces of bytes in, whole characters checked and
// passed on to the stream of the format asked for.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "renderers.hpp"

namespace vorn {

namespace {

// Whether the `n` bytes at `p` (n below the length its first byte announces)
// can still become a well-formed character: the rule find_invalid applies,
// to the bytes there are.
bool may_become_character(const char* p, std::size_t n) noexcept {
  const auto lead = static_cast<unsigned char>(p[0]);
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;  // overlong
  if (lead == 0xED) hi = 0x9F;  // surrogates
  if (lead == 0xF0) lo = 0x90;  // overlong
  if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  if (lead < 0xC2 || lead > 0xF4) return false;
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (i == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return false;
  }
  return true;
}

// find_invalid, read byte by byte for the short pieces of a token stream,
// where the vector check costs more to set up than it saves.
std::size_t first_invalid(std::string_view s) noexcept {
  if (s.size() > 16) return find_invalid(s);
  bool plain = true;
  for (const char c : s) plain &= c > 0;  // neither NUL nor a byte above 0x7F
  if (plain) return std::string_view::npos;
  // The first NUL, and the first ill-formed sequence before it.
  std::size_t nul = 0;
  while (nul < s.size() && s[nul] != '\0') ++nul;
  const std::size_t bad = utf8_first_invalid_bytewise(s.substr(0, nul));
  if (bad != std::string_view::npos) return bad;
  return nul < s.size() ? nul : std::string_view::npos;
}

// Whether `s` holds a line feed, without a library call for a short one.
bool has_line_feed(std::string_view s) noexcept {
  if (s.size() > 16) return s.find('\n') != std::string_view::npos;
  bool found = false;
  for (const char c : s) found |= c == '\n';
  return found;
}

std::unique_ptr<render_detail::StreamImpl> make_stream(const RenderOptions& options,
                                                       RenderSink sink) {
  switch (options.format) {
    case RenderFormat::json:
      return render_detail::make_json_stream(options, sink);
    case RenderFormat::text:
      return render_detail::make_text_stream(options, sink);
    default:
      return render_detail::make_html_stream(options, sink);
  }
}

}  // namespace

RenderStream::RenderStream(const RenderOptions& options, RenderSink sink) {
  if (!options.lang.empty() && !valid_language_tag(options.lang)) {
    state_ = {RenderStatus::invalid_lang, 0};
    return;
  }
  impl_ = make_stream(options, sink);
}

RenderStream::RenderStream(const RenderOptions& options, std::unique_ptr<Writer> write)
    : RenderStream(options,
                   RenderSink{write.get(), [](void* w, const char* bytes, std::size_t size) {
                                return (*static_cast<Writer*>(w))(std::string_view(bytes, size));
                              }}) {
  writer_ = std::move(write);
}

RenderStream::~RenderStream() = default;
RenderStream::RenderStream(RenderStream&&) noexcept = default;
RenderStream& RenderStream::operator=(RenderStream&&) noexcept = default;

RenderResult RenderStream::fail(RenderResult r) {
  state_ = r;
  impl_.reset();
  line_.to = nullptr;
  line_.bytes = nullptr;
  return r;
}

RenderResult RenderStream::push_any(std::string_view piece) {
  if (line_.to == nullptr) {
    // Until the first character has passed whole (it may be a byte-order
    // mark), and once the stream has stopped.
    const RenderResult r = push_piece(piece);
    if (impl_ != nullptr && offset_ != 0 && carry_size_ == 0) {
      line_.to = impl_.get();
      line_.bytes = impl_->line_bytes();
    }
    return r;
  }
  return push_bytes(piece);
}

// From the first whole character on, the stream takes bytes as they come:
// a character cut by the end of a piece waits at the end of the unfinished
// line, which is rendered only up to it. What is checked here, byte by byte
// for a short piece and in vectors for a long one, is that the bytes so far
// can be well-formed text.
RenderResult RenderStream::push_bytes(std::string_view piece) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  bool lf = n > 64;  // a long piece goes to the line splitter whatever it holds
  std::size_t bad_at = 0;
  std::size_t stop = n;
  if (n <= 64) {
    stop = step(p, 0, n, lf, bad_at);
  } else {
    // The rest of a cut character, then the whole characters, then the
    // start of one the piece cuts.
    std::size_t i = 0;
    bool broken = false;
    for (; i < n && need_ != 0 && !broken; ++i) broken = step(p, i, i + 1, lf, bad_at) == i;
    if (broken) {
      stop = i - 1;
    } else {
      const std::size_t whole = i + render_detail::whole_characters(piece.substr(i));
      if (const std::size_t bad = find_invalid(piece.substr(i, whole - i));
          bad != std::string_view::npos) {
        stop = i + bad;
        bad_at = offset_ + stop;
      } else {
        stop = step(p, whole, n, lf, bad_at);
      }
    }
  }
  if (stop != n) {
    // The lines before the bad sequence are still rendered.
    const std::size_t before = bad_at >= offset_ ? bad_at - offset_ : 0;
    if (before != 0 && !line_.to->push(piece.substr(0, before)))
      return fail({RenderStatus::write_failed, 0});
    return fail({RenderStatus::invalid_input, bad_at});
  }
  if (!lf) {
    line_.to->lengthen_line(piece);
  } else if (!line_.to->push(piece)) {
    return fail({RenderStatus::write_failed, 0});
  }
  offset_ += n;
  return {};
}

// Reads bytes [i, n) of `p` (which starts at byte offset_ of the text) on
// from where the piece before left off: returns the index of the first that
// makes the text unfit, with `bad_at` the offset where its sequence starts,
// or `n`. Notes a line feed in `lf`.
std::size_t RenderStream::step(const unsigned char* p, std::size_t i, std::size_t n, bool& lf,
                               std::size_t& bad_at) noexcept {
  // The state in locals while the loop runs: stores through `this` each
  // byte would cost more than the check.
  unsigned need = need_;
  unsigned lo = lo_;
  unsigned hi = hi_;
  std::size_t lead_at = lead_at_;
  bool line_feed = false;
  std::size_t stop = n;
  for (; i < n; ++i) {
    const unsigned c = p[i];
    if (need == 0) {
      if (c < 0x80) {
        if (c == 0) {
          bad_at = offset_ + i;
          stop = i;
          break;
        }
        line_feed |= c == '\n';
        continue;
      }
      lead_at = offset_ + i;
      lo = 0x80;
      hi = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
      } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
      } else {
        bad_at = offset_ + i;
        stop = i;
        break;
      }
    } else {
      if (c < lo || c > hi) {
        bad_at = lead_at;
        stop = i;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
      --need;
    }
  }
  need_ = static_cast<unsigned char>(need);
  lo_ = static_cast<unsigned char>(lo);
  hi_ = static_cast<unsigned char>(hi);
  lead_at_ = lead_at;
  lf |= line_feed;
  return stop;
}

// Whole characters to the stream: those that only lengthen the line (after
// the first piece, which may open with a byte-order mark) need no more.
bool RenderStream::give(std::string_view characters) {
  if (offset_ != 0 && !has_line_feed(characters)) {
    impl_->lengthen_line(characters);
    return true;
  }
  return impl_->push(characters);
}

RenderResult RenderStream::push_piece(std::string_view piece) {
  if (finished_) return {RenderStatus::closed, 0};
  if (impl_ == nullptr) return state_;
  if (carry_size_ != 0) {
    // The rest of a character cut off by the piece before.
    const std::size_t whole = utf8_char_length(static_cast<unsigned char>(carry_[0]));
    const std::size_t take = std::min(whole - carry_size_, piece.size());
    std::memcpy(carry_ + carry_size_, piece.data(), take);
    carry_size_ += take;
    piece.remove_prefix(take);
    if (carry_size_ < whole) {
      if (!may_become_character(carry_, carry_size_))
        return fail({RenderStatus::invalid_input, offset_});
      return state_;
    }
    // Whole now: a character, as the check of a cut-off one reads it.
    if (!may_become_character(carry_, carry_size_))
      return fail({RenderStatus::invalid_input, offset_});
    const std::string_view character(carry_, carry_size_);
    carry_size_ = 0;
    if (!give(character)) return fail({RenderStatus::write_failed, 0});
    offset_ += character.size();
  }
  const std::size_t whole = render_detail::whole_characters(piece);
  const std::string_view ready = piece.substr(0, whole);
  if (const std::size_t bad = first_invalid(ready); bad != std::string_view::npos) {
    // The lines before the bad byte are still rendered.
    if (!give(ready.substr(0, bad))) return fail({RenderStatus::write_failed, 0});
    return fail({RenderStatus::invalid_input, offset_ + bad});
  }
  if (!give(ready)) return fail({RenderStatus::write_failed, 0});
  offset_ += ready.size();
  const std::string_view cut = piece.substr(whole);
  if (!cut.empty()) {
    if (!may_become_character(cut.data(), cut.size()))
      return fail({RenderStatus::invalid_input, offset_});
    std::memcpy(carry_, cut.data(), cut.size());
    carry_size_ = cut.size();
  }
  return state_;
}

std::string_view RenderStream::tail() {
  if (finished_ || impl_ == nullptr) return {};
  return impl_->tail();
}

RenderResult RenderStream::finish() {
  if (finished_) return {RenderStatus::closed, 0};
  if (impl_ == nullptr) return state_;
  // A character cut off by the end of the text is ill-formed.
  if (carry_size_ != 0) return fail({RenderStatus::invalid_input, offset_});
  if (need_ != 0) return fail({RenderStatus::invalid_input, lead_at_});
  finished_ = true;
  line_.to = nullptr;
  line_.bytes = nullptr;
  const bool ok = impl_->finish();
  impl_.reset();
  return ok ? RenderResult{} : RenderResult{RenderStatus::write_failed, 0};
}

}  // namespace vorn
