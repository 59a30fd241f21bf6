/*
 * Turns case files into Case values, and object sequences back into the same notation. read_cases
 * goes through a file line by line and picks a branch by the key at the start of the line; the
 * rest of an in: or out: line is cut into Tokens, and read_objects makes Vobj values from them by
 * way of the kinds() table. describe uses that table the other way round, through type_name, and
 * mismatch prints both sequences with it. A line that cannot be read ends in a std::runtime_error
 * that starts with file and line.
 */
#include "fixture.hpp"

#include <cctype>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "quoted.hpp"
#include "utf8.hpp"

namespace vorn::test {

namespace {

// Which values follow a name in an out: line. chars spreads one string over several CHAR objects;
// code takes one string and gets its language from a constant.
enum class Shape { none, one_string, two_strings, level_and_string, chars, code };

struct Kind {
  VobjType type;
  Shape shape;
};

// Built on the first call and constant from then on, so type_name can hand out pointers into its
// keys.
const std::map<std::string, Kind, std::less<>>& kinds() {
  static const std::map<std::string, Kind, std::less<>> table = {
      {"NL", {VobjType::NL, Shape::none}},
      {"HR", {VobjType::HR, Shape::none}},
      {"CHAR", {VobjType::CHAR, Shape::one_string}},
      {"CHARS", {VobjType::CHAR, Shape::chars}},
      {"ITALIC", {VobjType::ITALIC, Shape::one_string}},
      {"BOLD", {VobjType::BOLD, Shape::one_string}},
      {"EMPHASIS", {VobjType::EMPHASIS, Shape::one_string}},
      {"STRIKETHROUGH", {VobjType::STRIKETHROUGH, Shape::one_string}},
      {"UNDERLINE", {VobjType::UNDERLINE, Shape::one_string}},
      {"URL", {VobjType::URL, Shape::two_strings}},
      {"EMOJI", {VobjType::EMOJI, Shape::one_string}},
      {"INLINECODE", {VobjType::INLINECODE, Shape::one_string}},
      {"CODEBLOCK", {VobjType::CODEBLOCK, Shape::code}},
      {"IMAGE", {VobjType::IMAGE, Shape::two_strings}},
      {"VIDEO", {VobjType::VIDEO, Shape::two_strings}},
      {"HEADER", {VobjType::HEADER, Shape::level_and_string}},
      {"NOTE", {VobjType::NOTE, Shape::one_string}},
      {"WARNING", {VobjType::WARNING, Shape::one_string}},
  };
  return table;
}

// Searches the table from value to name. CHAR and CHARS share VobjType::CHAR, and the shape test
// keeps the answer at CHAR whatever the order of the keys.
const char* type_name(VobjType type) {
  for (const auto& [name, kind] : kinds()) {
    if (kind.type == type && kind.shape != Shape::chars) return name.c_str();
  }
  return "?";
}

// is_string keeps a quoted "NL" apart from the bare word NL once the quotes are gone.
struct Token {
  bool is_string;
  std::string text;
};

// The values of one line, cut up whole in the constructor and then handed out left to right. A
// string that unquote rejects therefore throws before the first object of that line is made.
class Tokens {
 public:
  Tokens(std::string_view line, std::string where) : where_(std::move(where)) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == ' ' || line[i] == '\t') {
        ++i;
      } else if (line[i] == '"') {
        // Passes where_, since the parameter where has been moved from. unquote has to move i past
        // the string; nothing else in this branch does.
        tokens_.push_back({true, unquote(line, i, where_)});
      } else {
        // A quote ends a word just as a blank does, so NOTE"t" gives the word NOTE and the string
        // t.
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '"') ++j;
        tokens_.push_back({false, std::string(line.substr(i, j - i))});
        i = j;
      }
    }
  }

  bool done() const { return next_ == tokens_.size(); }
  // The reference stays valid as long as the Tokens object, because tokens_ does not change after
  // construction.
  const Token& take() {
    if (done()) fail("missing value");
    return tokens_[next_++];
  }
  std::string string() {
    const Token& t = take();
    if (!t.is_string) fail("expected a quoted string, got " + t.text);
    return t.text;
  }
  std::string word() {
    const Token& t = take();
    if (t.is_string) fail("expected a word, got a string");
    return t.text;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(where_ + ": " + why);
  }

 private:
  std::string where_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

// Appends to out, so the objects of several out: lines in one case add up. A missing value or one
// of the wrong sort throws from Tokens.
void read_objects(Tokens& tokens, std::vector<Vobj>& out) {
  while (!tokens.done()) {
    const std::string name = tokens.word();
    const auto it = kinds().find(name);
    if (it == kinds().end()) tokens.fail("unknown object type " + name);
    const Kind kind = it->second;
    switch (kind.shape) {
      case Shape::none:
        out.push_back({kind.type, None{}});
        break;
      case Shape::one_string:
        if (kind.type == VobjType::CHAR) {
          std::string c = tokens.string();
          // The empty test comes first, so that offset 0 exists when char_length_at looks at it.
          if (c.empty() || char_length_at(c, 0) != c.size()) tokens.fail("CHAR takes one character");
          out.push_back({kind.type, Char{std::move(c)}});
        } else {
          out.push_back({kind.type, Text{tokens.string()}});
        }
        break;
      case Shape::chars: {
        const std::string s = tokens.string();
        if (s.empty()) tokens.fail("CHARS takes at least one character");
        // Steps by whole characters, not bytes: "aé" gives two objects, of one and two bytes.
        for (std::size_t i = 0; i < s.size();) {
          const std::size_t len = char_length_at(s, i);
          out.push_back({VobjType::CHAR, Char{s.substr(i, len)}});
          i += len;
        }
        break;
      }
      case Shape::two_strings: {
        std::string alt = tokens.string();
        out.push_back({kind.type, ImageVideoUrl{std::move(alt), tokens.string()}});
        break;
      }
      case Shape::level_and_string: {
        const std::string level = tokens.word();
        if (level != "1" && level != "2" && level != "3") tokens.fail("header level must be 1 to 3");
        // The test above lets only "1", "2" and "3" through, so the first character is the whole
        // level.
        out.push_back({kind.type, Header{static_cast<std::uint8_t>(level[0] - '0'), tokens.string()}});
        break;
      }
      case Shape::code:
        out.push_back({kind.type, CodeBlock{std::string(code_block_language), tokens.string()}});
        break;
    }
  }
}

}  // namespace

// Bytes from 0x80 up are copied as they are, which keeps UTF-8 text legible in reports; the
// remaining control bytes become \xHH, so byte 1 is written \x01.
std::string quote(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, bytes of UTF-8 characters are negative and would pass for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The fields follow the payload an object holds, the name its type. None matches no branch, so NL
// and HR print as a bare name.
std::string describe(const std::vector<Vobj>& objects) {
  std::string out;
  // Appends piece by piece: gcc 12 warns falsely about "literal" + string.
  auto field = [&out](std::string_view text) {
    out += ' ';
    out += text;
  };
  for (const Vobj& o : objects) {
    out += type_name(o.vobj_type);
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, Char> || std::is_same_v<P, Text>) {
            field(quote(p.text));
          } else if constexpr (std::is_same_v<P, ImageVideoUrl>) {
            field(quote(p.alt));
            field(quote(p.url));
          } else if constexpr (std::is_same_v<P, CodeBlock>) {
            // A case cannot state a language, so it is printed only where it differs from the one
            // read_objects fills in.
            if (p.language != code_block_language) field("language=" + quote(p.language));
            field(quote(p.code));
          } else if constexpr (std::is_same_v<P, Header>) {
            field(std::to_string(p.level));
            field(quote(p.content));
          }
        },
        o.data);
    out += '\n';
  }
  return out;
}

std::vector<Case> read_cases(const std::string& path, bool may_be_empty) {
  // Binary mode keeps a "\r" at a line's end on every platform, so a file reads the same
  // everywhere.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<Case> cases;
  std::string line;
  int number = 0;
  bool has_in = false, has_out = false;
  // Checks the case before the current one, at the next case: line and once more after the loop
  // for the last. With no case yet there is nothing to check.
  auto close_case = [&](const std::string& where) {
    if (!cases.empty() && (!has_in || !has_out)) {
      throw std::runtime_error(where + ": case '" + cases.back().name + "' needs in: and out:");
    }
  };
  while (std::getline(file, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    // The "#" counts only in the first column, and a line of blanks is not empty: both an indented
    // comment and such a line throw.
    if (line.empty() || line[0] == '#') continue;
    std::string_view rest(line);
    // Cuts the key off only on a match, so the keys can be tried in turn on the same rest.
    auto take_key = [&](std::string_view key) {
      if (!rest.starts_with(key)) return false;
      rest.remove_prefix(key.size());
      return true;
    };
    if (take_key("case:")) {
      close_case(where);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (rest.empty()) throw std::runtime_error(where + ": case without a title");
      cases.push_back({std::string(rest), where, {}, {}});
      has_in = has_out = false;
    } else if (cases.empty()) {
      throw std::runtime_error(where + ": expected 'case:'");
    } else if (take_key("in:")) {
      if (has_out) throw std::runtime_error(where + ": in: after out:");
      Tokens tokens(rest, where);
      if (tokens.done()) tokens.fail("in: needs a string");
      while (!tokens.done()) cases.back().input += tokens.string();
      // A flag rather than a look at input, since in: "" is a valid empty input.
      has_in = true;
    } else if (take_key("out:")) {
      if (!has_in) throw std::runtime_error(where + ": out: before in:");
      Tokens tokens(rest, where);
      read_objects(tokens, cases.back().expected);
      // Set even when the line lists nothing: a bare out: expects no objects at all.
      has_out = true;
    } else {
      throw std::runtime_error(where + ": cannot read this line");
    }
  }
  close_case(path + ":end");
  if (cases.empty() && !may_be_empty) throw std::runtime_error(path + ": no cases");
  return cases;
}

std::string mismatch(const Case& c, const std::vector<Vobj>& got) {
  if (got == c.expected) return {};
  std::string report = c.where;
  report.append(": ").append(c.name).append("\ninput: ").append(quote(c.input));
  report.append("\nexpected:\n").append(describe(c.expected));
  report.append("got:\n").append(describe(got));
  return report;
}

std::string cases_dir() { return VORN_CASES_DIR; }

}  // namespace vorn::test
