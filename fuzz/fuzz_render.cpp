// The renderers on any bytes. Ill-formed input is refused at the offset that
// find_invalid gives, with nothing written. Otherwise: the HTML, in safe mode
// and with --unsafe, holds no element or attribute outside the renderer's
// table, nothing unescaped, and (safe) no URL of a forbidden scheme; every
// JSON line reads back, through a strict JSON reader, as the very objects
// that parse() builds; the text format renders; render_well_formed gives
// what render() gives, and stays within a text wrongly vouched for.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vorn/render.hpp>

#include "html_check.hpp"
#include "vorn_core.hpp"

namespace {

// Aborting is what makes the fuzzer record the input as a crash; returning would let it pass
// unnoticed.
[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "contract broken: %s\n", what.c_str());
  std::abort();
}

void check(bool ok, const std::string& what) {
  if (!ok) broken(what);
}

// A strict reader of the flat JSON objects the renderer writes: string and
// non-negative integer values, RFC 8259 strings (no raw control characters,
// valid escapes and surrogate pairs, well-formed UTF-8).
class JsonLine {
 public:
  using Value = std::variant<std::string, std::uint64_t>;
  // Keeps only a view, so the line must outlive the reader.
  explicit JsonLine(std::string_view s) : s_(s) {}

  // Reads one object that must fill the whole view. Members are collected by key, so their order
  // is not compared later, and a repeated key aborts instead of overwriting the first value.
  std::map<std::string, Value> object() {
    std::map<std::string, Value> out;
    ws();
    expect('{');
    ws();
    // An empty object is accepted here; after a comma the loop demands another key, so a trailing
    // comma fails in string().
    if (peek() == '}') return ++i_, end(out);
    for (;;) {
      ws();
      std::string key = string();
      ws();
      expect(':');
      ws();
      check(!out.contains(key), "duplicate key " + key);
      if (peek() == '"') {
        out[key] = string();
      } else {
        out[key] = number();
      }
      ws();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      expect('}');
      return end(out);
    }
  }

 private:
  // Shared by both exits of object(): blanks may follow the closing brace, but nothing else may.
  std::map<std::string, Value>& end(std::map<std::string, Value>& out) {
    ws();
    check(i_ == s_.size(), "trailing bytes after a JSON object");
    return out;
  }
  // Gives NUL at the end of the line. No character that the grammar asks for is NUL, so callers
  // compare the result without a bounds check of their own, and a line cut short fails like a
  // wrong character.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  void expect(char c) {
    check(peek() == c, std::string("JSON: expected ") + c + " in " + std::string(s_));
    ++i_;
  }
  // Reads exactly four hex digits of either case, the highest first: "20ac" becomes 0x20AC. A line
  // that ends too soon gives NUL from peek(), which is no digit, so it aborts.
  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = peek();
      ++i_;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else broken("JSON: bad \\u escape");
    }
    return v;
  }
  // Encodes one code point in the shortest form. U+20AC takes the three-byte branch: 0xE0 | 2,
  // 0x80 | 2 and 0x80 | 0x2C give E2 82 AC. Surrogates must be dealt with before the call, as
  // nothing here rejects them.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Decodes a key or a value into its raw bytes, so that it can be compared with the parser's text
  // whichever valid escapes the renderer chose.
  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      check(i_ < s_.size(), "JSON: unterminated string");
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') break;
      // Tested on the raw byte, before escapes are decoded: a line feed written as an escape is
      // accepted, a literal one is not.
      check(c >= 0x20, "JSON: raw control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = peek();
      ++i_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          // A high surrogate means nothing alone, so a second escape must follow directly and hold
          // the low half.
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            expect('\\');
            expect('u');
            const unsigned lo = hex4();
            check(lo >= 0xDC00 && lo <= 0xDFFF, "JSON: lone high surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else {
            check(cp < 0xDC00 || cp > 0xDFFF, "JSON: lone low surrogate");
          }
          append_utf8(out, cp);
          break;
        }
        default: broken("JSON: unknown escape");
      }
    }
    // Raw bytes from 0x80 up were copied unchecked above, so the finished string is checked as a
    // whole.
    check(vorn::utf8_first_invalid(out) == std::string_view::npos, "JSON: string is not UTF-8");
    return out;
  }
  // Takes plain digits only. A sign fails at once, while a fraction or an exponent is left unread
  // and fails in object(), which then expects a comma or a brace.
  std::uint64_t number() {
    check(peek() >= '0' && peek() <= '9', "JSON: expected a value");
    // A single "0" passes; "01" does not.
    check(!(peek() == '0' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9'),
          "JSON: leading zero");
    std::uint64_t v = 0;
    while (peek() >= '0' && peek() <= '9') v = v * 10 + static_cast<unsigned>(s_[i_++] - '0');
    return v;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// The JSON object of `o`, as the renderer must have written it.
std::map<std::string, JsonLine::Value> expected_json(const vorn::Vobj& o) {
  std::map<std::string, JsonLine::Value> m{{"type", std::string(vorn::vobj_type_name(o.vobj_type))}};
  using T = vorn::VobjType;
  // An alternative without a branch below adds no key, so its object is expected to hold "type"
  // alone. As the maps are compared whole, an extra key in the output fails just as a missing one
  // does.
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, vorn::Char>) {
          m["char"] = d.text;
        } else if constexpr (std::is_same_v<D, vorn::Text>) {
          // These types share one payload struct, so the key has to be chosen by the object's
          // type.
          m[o.vobj_type == T::EMOJI ? "name" : o.vobj_type == T::INLINECODE ? "code" : "text"] = d.text;
        } else if constexpr (std::is_same_v<D, vorn::ImageVideoUrl>) {
          m["alt"] = d.alt;
          m["url"] = d.url;
        } else if constexpr (std::is_same_v<D, vorn::CodeBlock>) {
          m["language"] = d.language;
          m["code"] = d.code;
        } else if constexpr (std::is_same_v<D, vorn::Header>) {
          // Widened to the variant's integer type, the one number() returns; variants holding
          // different alternatives never compare equal.
          m["level"] = std::uint64_t{d.level};
          m["text"] = d.content;
        }
      },
      o.data);
  return m;
}

// Overwrites `result` at each call, so a caller must check it before rendering again. Without
// `exact` the display reading is rendered.
std::string render(std::string_view text, vorn::RenderFormat format, bool unsafe, bool sourcepos,
                   vorn::RenderResult& result, bool exact = false) {
  vorn::RenderOptions o;
  o.format = format;
  o.unsafe = unsafe;
  o.sourcepos = sourcepos;
  o.exact = exact;
  return vorn::render_to_string(text, o, &result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::RenderResult result;
  const std::size_t bad = vorn::find_invalid(text);
  if (bad != std::string_view::npos) {
    for (auto format : {vorn::RenderFormat::html, vorn::RenderFormat::json, vorn::RenderFormat::text}) {
      check(render(text, format, false, false, result).empty(), "output for ill-formed input");
      check(result.status == vorn::RenderStatus::invalid_input && result.invalid_at == bad,
            "ill-formed input not refused where find_invalid says");
      // Text wrongly vouched for as well-formed: whatever comes out, the
      // pass stays within the text (the sanitizers watch), in both readings
      // and with positions counted in every unit.
      for (const auto unit : {vorn::PositionUnit::bytes, vorn::PositionUnit::utf16,
                              vorn::PositionUnit::code_points}) {
        vorn::RenderOptions o;
        o.format = format;
        o.sourcepos = true;
        o.positions = unit;
        o.exact = unit == vorn::PositionUnit::code_points;
        vorn::render_well_formed(text, o, [](std::string_view) {});
      }
    }
    return 0;
  }
  // Text rightly vouched for renders as render() renders it.
  for (auto format : {vorn::RenderFormat::html, vorn::RenderFormat::json, vorn::RenderFormat::text}) {
    vorn::RenderOptions o;
    o.format = format;
    std::string vouched;
    const vorn::RenderResult r =
        vorn::render_well_formed(text, o, [&vouched](std::string_view s) { vouched.append(s); });
    check(r.status == vorn::RenderStatus::ok && vouched == vorn::render_to_string(text, o),
          "render_well_formed differs from render on well-formed text");
  }
  for (const bool exact : {false, true}) {
    for (const bool unsafe : {false, true}) {
      const std::string html =
          render(text, vorn::RenderFormat::html, unsafe, !unsafe, result, exact);
      check(result.status == vorn::RenderStatus::ok, "html failed");
      const std::string problem = vorn::test::check_html(html, !unsafe);
      check(problem.empty(), "html: " + problem);
    }
  }

  // The display reading's JSON: one line per object of its scan.
  {
    vorn::ObjectCounter display;
    vorn::scan(text, display, vorn::Reading::display);
    const std::string lines = render(text, vorn::RenderFormat::json, false, false, result);
    check(result.status == vorn::RenderStatus::ok, "json failed");
    std::size_t count = 0;
    for (const char c : lines) count += c == '\n';
    check(count == display.count, "display JSON lines are not one per object");
  }

  // The exact reading's JSON against the parser's own objects.
  const std::string json = render(text, vorn::RenderFormat::json, false, false, result, true);
  const std::vector<vorn::Vobj> objects = vorn::parse(text);
  std::size_t at = 0;
  for (const vorn::Vobj& o : objects) {
    const std::size_t lf = json.find('\n', at);
    check(lf != std::string::npos, "fewer JSON lines than objects");
    check(JsonLine(std::string_view(json).substr(at, lf - at)).object() == expected_json(o),
          "a JSON line is not its object");
    at = lf + 1;
  }
  check(at == json.size(), "more JSON lines than objects");

  for (const bool exact : {false, true}) {
    render(text, vorn::RenderFormat::text, false, false, result, exact);
    check(result.status == vorn::RenderStatus::ok, "text failed");
    // With links, each line still gives one line.
    vorn::RenderOptions o;
    o.format = vorn::RenderFormat::text;
    o.exact = exact;
    o.links = true;
    const std::string with_links = vorn::render_to_string(text, o, &result);
    check(result.status == vorn::RenderStatus::ok, "text with links failed");
    std::size_t lines = 0, lines_without = 0;
    for (const char c : with_links) lines += c == '\n';
    for (const char c : render(text, vorn::RenderFormat::text, false, false, result, exact))
      lines_without += c == '\n';
    check(lines == lines_without, "links changed the number of text lines");
  }

  // Positions in UTF-16 units and code points: as many objects, each range
  // inside the text counted in that unit.
  for (const auto unit : {vorn::PositionUnit::utf16, vorn::PositionUnit::code_points}) {
    std::size_t length = 0;
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if ((b & 0xC0) != 0x80) length += unit == vorn::PositionUnit::utf16 && b >= 0xF0 ? 2 : 1;
    }
    vorn::RenderOptions o;
    o.format = vorn::RenderFormat::json;
    o.sourcepos = true;
    o.positions = unit;
    o.exact = true;  // the parser's objects, counted below
    const std::string positioned = vorn::render_to_string(text, o, &result);
    check(result.status == vorn::RenderStatus::ok, "json with positions failed");
    std::size_t lines = 0;
    for (std::size_t from = 0, lf; (lf = positioned.find('\n', from)) != std::string::npos;
         from = lf + 1, ++lines) {
      const std::string_view line = std::string_view(positioned).substr(from, lf - from);
      const std::size_t b = line.rfind(",\"begin\":");
      const std::size_t e = line.rfind(",\"end\":");
      check(b != std::string_view::npos && e != std::string_view::npos,
            "a line without its positions");
      const unsigned long begin = std::stoul(std::string(line.substr(b + 9)));
      const unsigned long end = std::stoul(std::string(line.substr(e + 7)));
      check(begin <= end && end <= length, "a position outside the text");
    }
    check(lines == objects.size(), "positioned JSON lines are not one per object");
  }
  return 0;
}
