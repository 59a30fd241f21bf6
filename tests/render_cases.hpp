// Rendering cases as data. A case file holds cases like this one:
//
//   case: consecutive text lines make one paragraph
//   in:   "a\nb\n"
//   html: <p>a<br>
//   html: b</p>
//   text: a
//   text: b
//
// `in:` lines are quoted strings (see quoted.hpp), joined. Each `html:`,
// `json:` or `text:` line is one line of that format's expected output,
// taken literally after "KEY: " (a line feed follows each); `KEY: (none)`
// expects no output at all. A format without lines is not checked.
// `options:` lists any of standalone, sourcepos, unsafe, exact, links; `title:`, `css:` and
// `lang:` give the page's title, stylesheet and language literally. Lines starting with '#' and
// blank lines are ignored; anything else is an error.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <vorn/render.hpp>

namespace vorn::test {

struct RenderCase {
  std::string name;
  std::string where;  // file:line
  std::string input;
  bool standalone = false;
  bool sourcepos = false;
  bool unsafe = false;
  bool exact = false;
  bool links = false;
  std::string title;
  std::string css;
  std::string lang;
  std::optional<std::string> html, json, text;
};

// Throws std::runtime_error naming the file and line of what it cannot read.
std::vector<RenderCase> read_render_cases(const std::string& path);

// The options a case asks for, in `format` (views into the case).
inline RenderOptions options_of(const RenderCase& c, RenderFormat format) {
  RenderOptions o;
  o.format = format;
  o.standalone = c.standalone;
  o.sourcepos = c.sourcepos;
  o.unsafe = c.unsafe;
  o.title = c.title;
  o.css = c.css;
  o.lang = c.lang;
  o.exact = c.exact;
  o.links = c.links;
  return o;
}

}  // namespace vorn::test
