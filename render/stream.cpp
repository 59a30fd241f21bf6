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

// Where the last character of `s` starts when it is cut off at the end of
// `s`, or s.size() when `s` ends on a whole character (or on a byte that
// starts no character, which find_invalid then reports).
std::size_t cut_character_at(std::string_view s) noexcept {
  const std::size_t n = s.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return c >= 0xC0 && utf8_char_length(c) > back ? n - back : n;
  }
  return n;
}

// find_invalid, with a shortcut for the short pieces of a token stream:
// ASCII without NUL needs no more than a look at each byte, where the
// vector check costs its setup.
std::size_t first_invalid(std::string_view s) noexcept {
  if (s.size() <= 16) {
    bool plain = true;
    for (const char c : s) plain &= c > 0;  // neither NUL nor a byte above 0x7F
    if (plain) return std::string_view::npos;
  }
  return find_invalid(s);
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
  return r;
}

RenderResult RenderStream::push(std::string_view piece) {
  if (line_.to != nullptr && piece.size() - 4 <= 4) {
    // A token: ASCII without NUL or line feed only lengthens the line. Its
    // first and last four bytes (they may overlap) tested as one word.
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, piece.data(), 4);
    std::memcpy(&last, piece.data() + piece.size() - 4, 4);
    const std::uint64_t word = first | std::uint64_t{last} << 32;
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t lf = word ^ (ones * '\n');
    if (((word | ((word - ones) & ~word) | ((lf - ones) & ~lf)) & highs) == 0) {
      line_.to->lengthen_line(piece);
      offset_ += piece.size();
      return {};
    }
  }
  const RenderResult r = push_piece(piece);
  // The shortcut above holds between whole characters of a live stream
  // that has seen its first piece (which may open with a byte-order mark).
  line_.to = impl_ != nullptr && carry_size_ == 0 && offset_ != 0 ? impl_.get() : nullptr;
  return r;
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
    const std::string_view character(carry_, carry_size_);
    if (find_invalid(character) != std::string_view::npos) {
      return fail({RenderStatus::invalid_input, offset_});
    }
    carry_size_ = 0;
    if (!impl_->push(character)) return fail({RenderStatus::write_failed, 0});
    offset_ += character.size();
  }
  const std::size_t whole = cut_character_at(piece);
  const std::string_view ready = piece.substr(0, whole);
  if (const std::size_t bad = first_invalid(ready); bad != std::string_view::npos) {
    // The lines before the bad byte are still rendered.
    if (!impl_->push(ready.substr(0, bad))) return fail({RenderStatus::write_failed, 0});
    return fail({RenderStatus::invalid_input, offset_ + bad});
  }
  if (!impl_->push(ready)) return fail({RenderStatus::write_failed, 0});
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
  finished_ = true;
  line_.to = nullptr;
  const bool ok = impl_->finish();
  impl_.reset();
  return ok ? RenderResult{} : RenderResult{RenderStatus::write_failed, 0};
}

}  // namespace vorn
