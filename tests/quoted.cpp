/*
 * Turns one quoted string of a line into its raw bytes, one escape at a time, and throws with the
 * caller's location when the input is malformed.
 */
#include "quoted.hpp"

#include <cctype>
#include <stdexcept>

namespace vorn::test {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  throw std::runtime_error(where + ": " + why);
}

}  // namespace

std::string unquote(std::string_view line, std::size_t& i, const std::string& where) {
  std::string out;
  ++i;  // opening quote
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= line.size()) fail(where, "backslash at end of line");
    c = line[i++];
    switch (c) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // The length test comes first so that neither digit is read past the end of the line.
        if (i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
            !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
          fail(where, "\\x needs two hex digits");
        }
        // One escape gives one byte, not one code point: \xC3 appends the single byte 195, so a
        // two-byte UTF-8 character takes two escapes.
        out += static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16));
        i += 2;
        break;
      }
      default: fail(where, std::string("unknown escape \\") + c);
    }
  }
  if (i >= line.size()) fail(where, "unterminated string");
  ++i;  // closing quote
  return out;
}

}  // namespace vorn::test
