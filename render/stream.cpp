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

// UTF-8 checked by an automaton: a class for each byte, a state for each
// place in a character (and one for ill-formed), one step a byte. The state
// carries over from piece to piece.
// The classes: 0 NUL, 1 ASCII, 2 80-8F, 3 90-9F, 4 A0-BF, 5 C2-DF, 6 E0,
// 7 E1-EC and EE-EF, 8 ED, 9 F0, 10 F1-F3, 11 F4, 12 C0, C1 and F5-FF.
struct Utf8Classes {
  std::uint8_t of[256] = {};
  constexpr Utf8Classes() {
    for (int c = 0; c < 256; ++c) {
      of[c] = c == 0      ? 0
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
    }
  }
};
inline constexpr Utf8Classes utf8_classes{};

// States: 0 between characters, 1 one continuation byte to come, 2 two, 3
// two after E0 (the next A0-BF), 4 two after ED (the next 80-9F), 5 three,
// 6 three after F0 (the next 90-BF), 7 three after F4 (the next 80-8F), 8
// ill-formed. Rows of 16 classes.
inline constexpr std::uint8_t utf8_next[9 * 16] = {
    // NUL ASCII 80  90  A0  C2  E0  E1  ED  F0  F1  F4  bad
    8, 0, 8, 8, 8, 1, 3, 2, 4, 6, 5, 7, 8, 8, 8, 8,  // 0
    8, 8, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 1
    8, 8, 1, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 2
    8, 8, 8, 8, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 3
    8, 8, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 4
    8, 8, 2, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 5
    8, 8, 8, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 6
    8, 8, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 7
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 8
};

inline constexpr unsigned char utf8_ill_formed = 8;

// The same automaton with each byte's transitions in one word: state s's
// next state, times six, in bits 6s to 6s + 5. A step is then one shift that
// depends on the step before (x86's shift takes its count's low six bits,
// so the mask costs nothing), where the table above takes three.
struct Utf8Rows {
  std::uint64_t of[256] = {};
  constexpr Utf8Rows() {
    for (int c = 0; c < 256; ++c) {
      for (unsigned s = 0; s <= utf8_ill_formed; ++s) {
        const std::uint64_t next = utf8_next[s * 16 + utf8_classes.of[c]];
        of[c] |= next * 6 << (s * 6);
      }
    }
  }
};
inline constexpr Utf8Rows utf8_rows{};

}  // namespace

// A token of four to eight bytes with no line feed nor NUL (most pieces of
// a stream of text in other scripts than Latin), its first and last four
// bytes given: checked by the automaton, from where the piece before left
// off, and appended to the unfinished line, which has room for eight bytes.
// False, with nothing done, if it is ill-formed: the general path then says
// where.
bool RenderStream::take_token(std::string_view piece, std::uint32_t first,
                              std::uint32_t last) noexcept {
  const std::size_t n = piece.size();
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  std::uint64_t at = utf8_state_ * 6u;
  // Four bytes at least: those without a loop.
  at = utf8_rows.of[p[0]] >> (at & 63);
  at = utf8_rows.of[p[1]] >> (at & 63);
  at = utf8_rows.of[p[2]] >> (at & 63);
  at = utf8_rows.of[p[3]] >> (at & 63);
  for (std::size_t i = 4; i < n; ++i) at = utf8_rows.of[p[i]] >> (at & 63);
  const unsigned state = static_cast<unsigned>(at & 63) / 6;
  if (state == utf8_ill_formed) return false;
  if (state != 0) {
    // The last character is cut: where its lead byte lies (in this piece,
    // since at most three bytes finish the one before), for an error in
    // the bytes that should finish it.
    std::size_t lead = n - 1;
    while ((p[lead] & 0xC0) == 0x80) --lead;
    lead_at_ = offset_ + lead;
  }
  utf8_state_ = static_cast<unsigned char>(state);
  render_detail::LineBytes* const line = line_.bytes;
  char* const to = line->data + line->size;
  std::memcpy(to, &first, 4);
  std::memcpy(to + n - 4, &last, 4);
  line->size += n;
  offset_ += n;
  return true;
}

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
    std::uint64_t word = 0x2020202020202020ull;  // spaces past the piece
    std::memcpy(&word, p, n);
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t lfs = word ^ (ones * '\n');
    if (((word | ((word - ones) & ~word)) & highs) == 0) {
      lf = ((lfs - ones) & ~lfs & highs) != 0;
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
    // The lines before the bad sequence are still rendered.
    const std::size_t before = bad_at >= offset_ ? bad_at - offset_ : 0;
    if (before != 0 && !impl_->push(piece.substr(0, before)))
      return fail({RenderStatus::write_failed, 0});
    return fail({RenderStatus::invalid_input, bad_at});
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
    const unsigned next = utf8_next[state * 16 + utf8_classes.of[c]];
    if (next == utf8_ill_formed) {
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
  // A character cut off by the end of the text is ill-formed.
  if (utf8_state_ != 0) return fail({RenderStatus::invalid_input, lead_at_});
  finished_ = true;
  line_.to = nullptr;
  line_.bytes = nullptr;
  const bool ok = impl_->finish();
  impl_.reset();
  return ok ? RenderResult{} : RenderResult{RenderStatus::write_failed, 0};
}

}  // namespace vorn
