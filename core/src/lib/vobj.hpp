// Document objects: the parser's whole output is a flat sequence of these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

// Type codes. The values are part of the C interface and of the driver's
// output, so they never change.
enum class VobjType : std::uint8_t {
  NL = 0,
  CHAR = 1,
  ITALIC = 2,
  BOLD = 3,
  EMPHASIS = 4,
  STRIKETHROUGH = 5,
  UNDERLINE = 6,
  URL = 7,
  EMOJI = 8,
  INLINECODE = 9,
  CODEBLOCK = 10,
  IMAGE = 11,
  VIDEO = 12,
  HEADER = 13,
  HR = 14,
  NOTE = 15,
  WARNING = 16,
};

inline constexpr std::uint8_t vobj_type_count = 17;

// The type's name, as the tools write it ("NL", "CHAR", ..., "WARNING").
constexpr std::string_view vobj_type_name(VobjType type) noexcept {
  constexpr std::string_view names[vobj_type_count] = {
      "NL",         "CHAR",      "ITALIC", "BOLD",  "EMPHASIS", "STRIKETHROUGH", "UNDERLINE", "URL",
      "EMOJI",      "INLINECODE", "CODEBLOCK", "IMAGE", "VIDEO", "HEADER", "HR", "NOTE", "WARNING"};
  return names[static_cast<std::uint8_t>(type)];
}

// One plain character (1 to 4 bytes of UTF-8). std::string's small buffer
// keeps it off the heap.
struct Char {
  std::string text;
  friend bool operator==(const Char&, const Char&) = default;
};

// The raw content of a span or a block, never trimmed or unescaped.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};

struct ImageVideoUrl {
  std::string alt;
  std::string url;
  friend bool operator==(const ImageVideoUrl&, const ImageVideoUrl&) = default;
};

struct CodeBlock {
  std::string language;
  std::string code;
  friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};

struct Header {
  std::uint8_t level = 1;
  std::string content;
  friend bool operator==(const Header&, const Header&) = default;
};

struct None {
  friend bool operator==(const None&, const None&) = default;
};

// The order of the alternatives is fixed: the C interface derives its tag
// values from it.
using VobjData = std::variant<Char, Text, ImageVideoUrl, CodeBlock, Header, None>;

struct Vobj {
  VobjType vobj_type = VobjType::NL;
  VobjData data = None{};
  friend bool operator==(const Vobj&, const Vobj&) = default;
};

// The language every code block reports.
inline constexpr std::string_view code_block_language = "plain";

}  // namespace vorn
