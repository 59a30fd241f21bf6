// An independent reading of the renderer's HTML fragments: every element and
// attribute must be one the renderer may write, every value quoted and
// escaped, and (in safe mode) every href and src free of a scheme that can run
// script or reach local files, read the way a browser reads it.
#pragma once

#include <string>
#include <string_view>

namespace vorn::test {

// Empty when `html` keeps every promise; otherwise the first one broken.
std::string check_html(std::string_view html, bool safe);

// Whether a browser would take `url` (entities already decoded) as a URL of
// an allowed scheme: none, http, https, mailto, tel, and for an image
// data:image/png, gif, jpeg or webp.
bool scheme_allowed(std::string_view url, bool image);

}  // namespace vorn::test
