/*
 * Turns a text stream of records back into objects in one forward pass. The stream is first cut
 * into lines, and a single index then moves through them: a TYPE= line picks the kind of object,
 * its value lines are taken in a fixed order, and an empty line closes the record. Values are
 * base64, except for the header level. Malformed input throws, so the caller gets every record or
 * none.
 */
#include "record_stream.hpp"

#include <stdexcept>

namespace vorn::test {

// Packs four 6-bit values into 24 bits and takes up to three bytes out. For cw== the values are
// 28, 48, 0, 0, the top byte is 115, which is 's', and the two padding signs drop the other bytes.
// Empty input is valid and gives an empty string. When ok comes back false, the result may hold
// the groups decoded before the error.
std::string base64_decode(std::string_view in, bool& ok) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  ok = in.size() % 4 == 0;
  for (std::size_t i = 0; ok && i < in.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // Padding counts as zero only in the last two places of the last group; anywhere else
      // value() gives -1 for it and the input is rejected.
      v[k] = in[i + k] == '=' && i + 4 == in.size() && k >= 2 ? 0 : value(in[i + k]);
      if (v[k] < 0) ok = false;
    }
    if (!ok) break;
    const unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += static_cast<char>(n >> 16);
    if (in[i + 2] != '=') out += static_cast<char>((n >> 8) & 0xFF);
    if (in[i + 3] != '=') out += static_cast<char>(n & 0xFF);
    // Padding in the third place needs padding in the fourth too, so a group such as cw=A is
    // refused.
    if (in[i + 2] == '=' && in[i + 3] != '=') ok = false;
  }
  return out;
}

std::vector<Vobj> read_records(std::string_view stream) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < stream.size()) {
    const std::size_t lf = stream.find('\n', start);
    if (lf == std::string::npos) throw std::runtime_error("output does not end in a line feed");
    lines.emplace_back(stream.substr(start, lf - start));
    start = lf + 1;
  }
  std::vector<Vobj> out;
  std::size_t i = 0;
  // Takes the next line, which must start with the key, and moves the index past it, so the order
  // of the calls below is the order the stream must have. After the increment, i is already the
  // 1-based number of the line just read, as the base64 message needs.
  auto value = [&](std::string_view key) {
    if (i >= lines.size() || !std::string_view(lines[i]).starts_with(key)) {
      throw std::runtime_error("expected " + std::string(key) + " at line " + std::to_string(i + 1));
    }
    bool ok;
    std::string v = base64_decode(std::string_view(lines[i++]).substr(key.size()), ok);
    if (!ok) throw std::runtime_error("bad base64 at line " + std::to_string(i));
    return v;
  };
  while (i < lines.size()) {
    const std::string type_line = lines[i++];
    if (!type_line.starts_with("TYPE=")) throw std::runtime_error("expected TYPE= at line " + std::to_string(i));
    const std::string type = type_line.substr(5);
    static const std::pair<const char*, VobjType> texts[] = {
        {"ITALIC", VobjType::ITALIC},       {"BOLD", VobjType::BOLD},
        {"EMPHASIS", VobjType::EMPHASIS},   {"STRIKETHROUGH", VobjType::STRIKETHROUGH},
        {"UNDERLINE", VobjType::UNDERLINE}, {"NOTE", VobjType::NOTE},
        {"WARNING", VobjType::WARNING}};
    static const std::pair<const char*, VobjType> links[] = {
        {"URL", VobjType::URL}, {"IMAGE", VobjType::IMAGE}, {"VIDEO", VobjType::VIDEO}};
    bool known = true;
    if (type == "NL") {
      out.push_back({VobjType::NL, None{}});
    } else if (type == "HR") {
      out.push_back({VobjType::HR, None{}});
    } else if (type == "CHAR") {
      out.push_back({VobjType::CHAR, Char{value("CHAR=")}});
    } else if (type == "EMOJI") {
      out.push_back({VobjType::EMOJI, Text{value("NAME=")}});
    } else if (type == "INLINECODE") {
      out.push_back({VobjType::INLINECODE, Text{value("CODE=")}});
    } else if (type == "CODEBLOCK") {
      std::string language = value("LANGUAGE=");
      out.push_back({VobjType::CODEBLOCK, CodeBlock{std::move(language), value("CODE=")}});
    } else if (type == "HEADER") {
      if (i >= lines.size() || !lines[i].starts_with("LEVEL=")) throw std::runtime_error("no LEVEL=");
      // The level is a plain digit, not base64, so it is read without value().
      const std::string level = lines[i++].substr(6);
      if (level != "1" && level != "2" && level != "3") throw std::runtime_error("bad level " + level);
      out.push_back({VobjType::HEADER, Header{static_cast<std::uint8_t>(level[0] - '0'), value("TEXT=")}});
    } else {
      known = false;
      for (const auto& [name, t] : texts) {
        if (type == name) {
          out.push_back({t, Text{value("TEXT=")}});
          known = true;
        }
      }
      for (const auto& [name, t] : links) {
        if (type == name) {
          std::string alt = value("ALT=");
          out.push_back({t, ImageVideoUrl{std::move(alt), value("URL=")}});
          known = true;
        }
      }
    }
    if (!known) throw std::runtime_error("unknown type " + type);
    if (i >= lines.size() || !lines[i].empty()) {
      throw std::runtime_error("no empty line after record at line " + std::to_string(i + 1));
    }
    ++i;
  }
  return out;
}

}  // namespace vorn::test
