// The entry points: refuse what is not UTF-8 (or, for a text known to be,
// what holds a NUL), then render in one pass.

#include <cstring>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "line_state.hpp"
#include "output.hpp"
#include "renderers.hpp"

namespace vorn {

bool valid_language_tag(std::string_view tag) noexcept {
  // The default, checked on every call of render(): no need to take it apart.
  if (tag == "en") return true;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t subtags = 0;
  bool singleton_first = false;
  while (true) {
    const std::size_t dash = tag.find('-');
    const std::string_view sub = tag.substr(0, dash);
    if (sub.empty() || sub.size() > 8) return false;
    for (const char c : sub) {
      if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    if (subtags++ == 0) {
      for (const char c : sub) {
        if (!letter(c)) return false;
      }
      singleton_first = sub.size() == 1;
      if (singleton_first && sub != "x" && sub != "X" && sub != "i" && sub != "I") return false;
    }
    if (dash == std::string_view::npos) break;
    tag.remove_prefix(dash + 1);
  }
  return !singleton_first || subtags > 1;
}

namespace {

// The offset of the first NUL byte, or npos.
std::size_t first_nul(std::string_view text) noexcept {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  return nul == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
}

// Checks the options, then the text (`first_bad` gives the offset of the
// first byte it refuses, or npos), then renders. One body for both entry
// points: the renderers are inlined into it.
RenderResult render_checked(std::string_view text, const RenderOptions& options, RenderSink sink,
                            std::size_t (*first_bad)(std::string_view) noexcept) {
  if (!options.lang.empty() && !valid_language_tag(options.lang)) {
    return {RenderStatus::invalid_lang, 0};
  }
  if (const std::size_t bad = first_bad(text); bad != std::string_view::npos) {
    return {RenderStatus::invalid_input, bad};
  }
  render_detail::Output out(sink);
  switch (options.format) {
    case RenderFormat::json:
      render_detail::render_json(text, options, out);
      break;
    case RenderFormat::text:
      render_detail::render_text(text, options, out);
      break;
    default:
      render_detail::render_html(text, options, out);
      break;
  }
  out.flush();
  return {out.failed() ? RenderStatus::write_failed : RenderStatus::ok, 0};
}

}  // namespace

RenderResult render(std::string_view text, const RenderOptions& options, RenderSink sink) {
  return render_checked(text, options, sink, find_invalid);
}

RenderResult render_well_formed(std::string_view text, const RenderOptions& options,
                                RenderSink sink) {
  return render_checked(text, options, sink, first_nul);
}

}  // namespace vorn
