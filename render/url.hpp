// URLs in HTML attributes: which schemes may stay, and the encoding.
#pragma once

#include <string_view>
#include <vorn/vorn.hpp>

#include "output.hpp"

namespace vorn::render_detail {

enum class UrlUse { link, image, video };

// Whether a document's URL may stand in an href or src: no scheme (relative,
// "#x", "//host"), http, https, mailto, tel, and for images data:image/png,
// gif, jpeg or webp. The scheme is found as a browser finds it: leading
// control characters and spaces skipped, tab, line feed and carriage return
// ignored anywhere, letters compared without case.
bool url_allowed(std::string_view url, UrlUse use) noexcept;

// `url` as a browser would read it, percent-encoded and escaped for an
// attribute: trimmed, tab, line feed and carriage return dropped anywhere
// (so the URL written is the one url_allowed checked); then letters, digits
// and -_.~!*'(),;:@&=+$/?#%[] stay (& and ' as entities), every other byte
// becomes %XX. When the URL is an `address` (a bracketed link's in the
// display reading), its "\(", "\)" and "\\" are written as what they stand
// for; the scheme url_allowed finds is the same either way, since each of
// those pairs, like the character it stands for, ends a scheme. Outside an
// `attribute` (in plain text), & and ' stay as they are.
void put_url(Output& out, std::string_view url, bool address = false, bool attribute = true);

// A link's, image's or video's URL in its attribute: whether it is kept
// (its scheme allowed, or `unsafe`); a dropped one leaves the attribute out,
// so that the element is inert. Then the URL the object stands for, written
// as put_url writes it.
bool link_url_kept(VobjType type, std::string_view alt, std::string_view url, Reading reading,
                   bool unsafe) noexcept;
void put_link_url(Output& out, VobjType type, std::string_view alt, std::string_view url,
                  Reading reading, bool attribute = true);

}  // namespace vorn::render_detail
