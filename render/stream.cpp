// vorn::RenderStream: pieces of bytes in, checked as they pass and handed to
// the stream of the format asked for.

#include <cstdint>
#include <cstring>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "renderers.hpp"

namespace vorn {

namespace {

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

constexpr const auto& utf8 = render_detail::utf8_automaton;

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

RenderResult RenderStream::fail_after_finishing(RenderResult r) {
  if (!impl_->finish()) r = {RenderStatus::write_failed, 0};
  return fail(r);
}

RenderResult RenderStream::fail(RenderResult r) {
  state_ = r;
  impl_.reset();
  line_.to = nullptr;
  line_.bytes = nullptr;
  return r;
}

RenderResult RenderStream::push_any(std::string_view piece) {
  if (finished_) return {RenderStatus::closed, 0};
  if (impl_ == nullptr) return state_;
  const RenderResult r = push_bytes(piece);
  if (line_.to == nullptr && impl_ != nullptr && impl_->started()) {
    line_.to = impl_.get();
    line_.bytes = impl_->line_bytes();
  }
  return r;
}

// The stream takes bytes as they come: a character cut by the end of a
// piece waits at the end of the unfinished line, which is rendered only up
// to it. What is checked here, byte by byte for a short piece and in
// vectors for a long one, is that the bytes so far can be well-formed text.
RenderResult RenderStream::push_bytes(std::string_view piece) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  bool lf = n > 64;  // a long piece goes to the line splitter whatever it holds
  std::size_t bad_at = 0;
  std::size_t stop = n;
  if (n <= 8 && n != 0 && utf8_state_ == 0) {
    // A token that ends a line, mostly: ASCII without a NUL, after a whole
    // character, is fit as it stands, and only its line feeds are news.
    // Its bytes in a word, spaces past them: the first and last four bytes
    // (they may overlap), or one at a time.
    std::uint64_t word = 0x2020202020202020ull;
    if (n >= 4) {
      std::uint32_t first;
      std::uint32_t last;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + n - 4, 4);
      word = first | std::uint64_t{last} << (8 * (n - 4));
      if (n < 8) word |= 0x2020202020202020ull << (8 * n);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        word = (word & ~(std::uint64_t{0xFF} << (8 * i))) | std::uint64_t{p[i]} << (8 * i);
      }
    }
    if (((word & 0x8080808080808080ull) | render_detail::has_zero_byte(word)) == 0) {
      lf = render_detail::has_byte(word, '\n') != 0;
    } else {
      stop = step(p, 0, n, lf, bad_at);
    }
  } else if (n <= 64) {
    stop = step(p, 0, n, lf, bad_at);
  } else {
    // The rest of a cut character, then the whole characters, then the
    // start of one the piece cuts.
    std::size_t i = 0;
    bool broken = false;
    for (; i < n && utf8_state_ != 0 && !broken; ++i) broken = step(p, i, i + 1, lf, bad_at) == i;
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
    // What came before the bad sequence is rendered as a text that ends
    // there, complete: what went out cannot be taken back, but no element
    // is left open. (Bytes of a character that the bad sequence cut off,
    // already pushed, wait as an unfinished character does: never rendered.)
    const std::size_t before = bad_at >= offset_ ? bad_at - offset_ : 0;
    if (before != 0 && !impl_->push(piece.substr(0, before)))
      return fail({RenderStatus::write_failed, 0});
    return fail_after_finishing({RenderStatus::invalid_input, bad_at});
  }
  if (!lf && line_.to != nullptr) {
    line_.to->lengthen_line(piece);
  } else if (!impl_->push(piece)) {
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
  unsigned state = utf8_state_;
  std::size_t lead_at = lead_at_;
  bool line_feed = false;
  std::size_t stop = n;
  for (; i < n; ++i) {
    const unsigned c = p[i];
    const unsigned next = utf8.step(state, static_cast<unsigned char>(c));
    if (next == utf8.ill_formed) {
      // A character cut short is bad from its lead byte; any other byte
      // (a NUL among them) where it stands.
      bad_at = state == 0 ? offset_ + i : lead_at;
      stop = i;
      break;
    }
    if (state == 0 && next != 0) lead_at = offset_ + i;
    line_feed |= c == '\n';
    state = next;
  }
  utf8_state_ = static_cast<unsigned char>(state);
  lead_at_ = lead_at;
  lf |= line_feed;
  return stop;
}

std::string_view RenderStream::tail() {
  if (finished_ || impl_ == nullptr) return {};
  return impl_->tail();
}

RenderResult RenderStream::finish() {
  if (finished_) return {RenderStatus::closed, 0};
  if (impl_ == nullptr) return state_;
  // A character cut off by the end of the text is ill-formed; the text
  // before it is rendered whole.
  if (utf8_state_ != 0) return fail_after_finishing({RenderStatus::invalid_input, lead_at_});
  finished_ = true;
  line_.to = nullptr;
  line_.bytes = nullptr;
  const bool ok = impl_->finish();
  impl_.reset();
  return ok ? RenderResult{} : RenderResult{RenderStatus::write_failed, 0};
}

}  // namespace vorn
