// Every object a pass hands its visitor, one line each, with where each view
// starts in the text: two passes that give equal traces agree exactly, down
// to which bytes every view covers.
#pragma once

#include <string>
#include <string_view>

#include "display_reading.hpp"

namespace vorn::test {

std::string trace_scan(std::string_view text, Reading reading = Reading::exact);
std::string trace_scan_bytewise(std::string_view text, Reading reading = Reading::exact);
// scan_valid's reading, for well-formed text.
std::string trace_scan_valid(std::string_view text, Reading reading = Reading::exact);

}  // namespace vorn::test
