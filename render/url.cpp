#include "url.hpp"

#include <cstddef>

#include "line_state.hpp"

namespace vorn::render_detail {

namespace {

constexpr bool ignored(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }
constexpr bool alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Reads, from `i`, the characters a browser sees (tab, LF, CR dropped) into
// `word`, lower-cased, up to the first byte for which `stop` holds or the
// end; at most `cap` of them (more set `too_long`). Returns where it stopped.
template <class Stop>
std::size_t read_word(std::string_view url, std::size_t i, Stop stop, char* word, std::size_t cap,
                      std::size_t& len, bool& too_long) noexcept {
  len = 0;
  too_long = false;
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (ignored(c)) continue;
    if (stop(c)) break;
    if (len < cap) {
      word[len++] = lower(c);
    } else {
      too_long = true;
    }
  }
  return i;
}

// `url` without the leading and trailing control characters and spaces that
// a browser's URL parser strips.
std::string_view trim_url(std::string_view url) noexcept {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  return url;
}

}  // namespace

bool url_allowed(std::string_view url, UrlUse use) noexcept {
  // The URL that put_url writes: the same bytes are checked.
  url = trim_url(url);
  std::size_t i = 0;
  if (i == url.size() || !alpha(url[i])) return true;  // no scheme: relative
  char scheme[8];
  std::size_t len = 0;
  bool too_long = false;
  // A scheme is a letter, then letters, digits, "+", "-", "."; anything else
  // before ":" makes the URL relative.
  bool relative = false;
  i = read_word(
      url, i,
      [&](char c) {
        if (c == ':') return true;
        if (!(alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
          relative = true;
          return true;
        }
        return false;
      },
      scheme, sizeof scheme, len, too_long);
  if (relative || i == url.size()) return true;  // no ":" after a scheme's characters
  if (too_long) return false;
  const std::string_view s(scheme, len);
  if (s == "http" || s == "https" || s == "mailto" || s == "tel") return true;
  if (s != "data" || use != UrlUse::image) return false;
  char type[16];
  read_word(url, i + 1, [](char c) { return c == ';' || c == ','; }, type, sizeof type, len,
            too_long);
  const std::string_view t(type, len);
  return !too_long &&
         (t == "image/png" || t == "image/gif" || t == "image/jpeg" || t == "image/webp");
}

namespace {

struct UrlSafe {
  bool is[256] = {};
  constexpr UrlSafe() {
    for (int c = '0'; c <= '9'; ++c) is[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) is[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) is[c] = true;
    for (unsigned char c : std::string_view("-_.~!*'(),;:@&=+$/?#%[]")) is[c] = true;
  }
};
constexpr UrlSafe url_safe{};

}  // namespace

namespace {

// One piece of a URL, percent-encoded and, for an attribute, escaped (tab,
// LF, CR dropped).
template <bool attribute>
void put_url_piece(Output& out, std::string_view piece) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const char* p = piece.data();
  const char* end = p + piece.size();
  const char* run = p;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (url_safe.is[c] && (!attribute || (c != '&' && c != '\''))) [[likely]] continue;
    out.put(std::string_view(run, static_cast<std::size_t>(p - run)));
    if (ignored(static_cast<char>(c))) {
      // Dropped, as the browser drops it: what is written is what was checked.
    } else if (c == '&') {
      out.put("&amp;");
    } else if (c == '\'') {
      out.put("&#39;");
    } else {
      const char e[3] = {'%', hex[c >> 4], hex[c & 15]};
      out.put(std::string_view(e, 3));
    }
    run = p + 1;
  }
  out.put(std::string_view(run, static_cast<std::size_t>(end - run)));
}

}  // namespace

void put_url(Output& out, std::string_view url, bool address, bool attribute) {
  // Trimming before the escapes are read trims the same bytes: neither a
  // blank nor a control is a backslash or a parenthesis.
  auto put = [&out, attribute](std::string_view piece) {
    if (attribute) return put_url_piece<true>(out, piece);
    put_url_piece<false>(out, piece);
  };
  if (address) return for_each_address_piece(trim_url(url), put);
  put(trim_url(url));
}

bool link_url_kept(VobjType type, std::string_view alt, std::string_view url, Reading reading,
                   bool unsafe) noexcept {
  // A bare address starts with "http://", "https://" or "www." (an https
  // one by what it means): always kept.
  if (unsafe || (is_address(type, reading) && is_bare_address(alt, url))) return true;
  const UrlUse use = type == VobjType::URL     ? UrlUse::link
                     : type == VobjType::IMAGE ? UrlUse::image
                                               : UrlUse::video;
  return url_allowed(url, use);
}

void put_link_url(Output& out, VobjType type, std::string_view alt, std::string_view url,
                  Reading reading, bool attribute) {
  if (!is_address(type, reading)) return put_url(out, url, false, attribute);
  if (!is_bare_address(alt, url)) return put_url(out, url, true, attribute);
  // A bare address starts with its scheme or "www.", never a blank, so the
  // URL it means is trimmed alike.
  if (!alt.empty()) out.put("https://");
  put_url(out, url, false, attribute);
}

}  // namespace vorn::render_detail
