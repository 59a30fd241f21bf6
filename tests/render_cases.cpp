#include "render_cases.hpp"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "quoted.hpp"

namespace vorn::test {

std::vector<RenderCase> read_render_cases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<RenderCase> cases;
  std::string line;
  int number = 0;
  auto check_last = [&](const std::string& where) {
    if (cases.empty()) return;
    const RenderCase& c = cases.back();
    if (c.where.empty() || (!c.html && !c.json && !c.text)) {
      throw std::runtime_error(where + ": case '" + c.name + "' needs in: and an output");
    }
  };
  while (std::getline(file, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) throw std::runtime_error(where + ": cannot read this line");
    const std::string key = line.substr(0, colon);
    std::string_view value = std::string_view(line).substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "case") {
      check_last(where);
      if (value.empty()) throw std::runtime_error(where + ": case without a title");
      cases.push_back({});
      cases.back().name = std::string(value);
      continue;
    }
    if (cases.empty()) throw std::runtime_error(where + ": expected 'case:'");
    RenderCase& c = cases.back();
    if (key == "in") {
      if (!c.where.empty()) throw std::runtime_error(where + ": a second in: (join strings on one line)");
      c.where = where;
      for (std::size_t i = 0; i < value.size();) {
        if (value[i] == ' ') {
          ++i;
        } else if (value[i] == '"') {
          c.input += unquote(value, i, where);
        } else {
          throw std::runtime_error(where + ": in: takes quoted strings");
        }
      }
    } else if (key == "html" || key == "json" || key == "text") {
      std::optional<std::string>& out = key == "html" ? c.html : key == "json" ? c.json : c.text;
      if (value == "(none)") {
        if (out) throw std::runtime_error(where + ": (none) after output lines");
        out.emplace();
      } else {
        if (!out) out.emplace();
        out->append(value).push_back('\n');
      }
    } else if (key == "options") {
      for (std::size_t i = 0; i < value.size();) {
        const std::size_t end = std::min(value.find(' ', i), value.size());
        const std::string_view word = value.substr(i, end - i);
        if (word == "standalone") c.standalone = true;
        else if (word == "sourcepos") c.sourcepos = true;
        else if (word == "unsafe") c.unsafe = true;
        else if (word == "links") c.links = true;
        else if (word == "exact")
          c.exact = true;
        else if (!word.empty()) throw std::runtime_error(where + ": unknown option " + std::string(word));
        i = end + 1;
      }
    } else if (key == "title") {
      c.title = std::string(value);
    } else if (key == "css") {
      c.css = std::string(value);
    } else if (key == "lang") {
      c.lang = std::string(value);
    } else {
      throw std::runtime_error(where + ": unknown key " + key);
    }
  }
  check_last(path + ":end");
  if (cases.empty()) throw std::runtime_error(path + ": no cases");
  return cases;
}

}  // namespace vorn::test
