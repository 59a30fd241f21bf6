#pragma once

#include <string_view>
#include <vector>

#include "vobj.hpp"

namespace vorn {

// Parses a whole UTF-8 document into its objects, in document order. Never
// fails: malformed markup still yields objects. The text need not be
// well-formed UTF-8, but then a CHAR object may hold a stray byte.
std::vector<Vobj> parse(std::string_view text);

}  // namespace vorn
