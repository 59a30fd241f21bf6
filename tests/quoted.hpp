// Quoted strings in case files: "text" with the escapes \\ \" \n \r \t \xHH.
#pragma once

#include <string>
#include <string_view>

namespace vorn::test {

// Reads the quoted string that starts at `line[i]` (the opening quote) and
// leaves `i` after its closing quote. Throws std::runtime_error, prefixed
// with `where`, for anything malformed.
std::string unquote(std::string_view line, std::size_t& i, const std::string& where);

}  // namespace vorn::test
