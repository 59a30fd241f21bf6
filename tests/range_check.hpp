// Checks the promises that source ranges make, on any text: document order,
// inside the text, every visited line tiled by its inline objects, constructs
// covering their line, and the lines and blocks together covering the text.
#pragma once

#include <string>
#include <string_view>

namespace vorn::test {

// An empty string when every promise holds, else the first one broken.
std::string check_ranges(std::string_view text);

}  // namespace vorn::test
