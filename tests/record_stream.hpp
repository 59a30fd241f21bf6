// Reading the driver's record stream back into objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vobj.hpp"

namespace vorn::test {

// Decodes standard base64 with padding; `ok` is false for anything else.
std::string base64_decode(std::string_view in, bool& ok);

// Reads a whole record stream into objects; throws std::runtime_error on
// anything malformed (unknown type, missing or misplaced value line, bad
// base64, a missing empty line).
std::vector<Vobj> read_records(std::string_view stream);

}  // namespace vorn::test
