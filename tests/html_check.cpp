/*
 * Walks an HTML fragment from tag to tag and returns a message for the first thing that breaks the
 * rules. check_html passes the text between tags and each attribute value through decode, which
 * refuses unescaped characters, and looks up names in the allowed() table. In safe mode the
 * decoded href and src values go on to scheme_allowed, so the scheme is judged on what the
 * entities stand for.
 */
#include "html_check.hpp"

#include <cctype>
#include <map>
#include <set>

namespace vorn::test {

namespace {

// Element names with the attributes each may carry. An empty set admits the element without
// attributes; an element that is not a key is refused.
const std::map<std::string, std::set<std::string>, std::less<>>& allowed() {
  static const std::map<std::string, std::set<std::string>, std::less<>> table = {
      {"p", {"data-sourcepos"}},
      {"br", {}},
      {"h1", {"data-sourcepos"}},
      {"h2", {"data-sourcepos"}},
      {"h3", {"data-sourcepos"}},
      {"img", {"src", "alt"}},
      {"video", {"src", "controls", "aria-label"}},
      {"hr", {"data-sourcepos"}},
      {"pre", {"data-sourcepos"}},
      {"code", {"class"}},
      {"div", {"class", "role", "data-sourcepos"}},
      {"em", {}},
      {"strong", {}},
      {"del", {}},
      {"u", {}},
      {"a", {"href"}},
  };
  return table;
}

// Text with entities decoded; false when a bare & or a < > is in it.
bool decode(std::string_view s, std::string& out) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  // The caller uses one buffer for all its calls, so what the last one left has to go.
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '<' || s[i] == '>' || s[i] == '"' || s[i] == '\'') return false;
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    bool known = false;
    for (const auto& [name, c] : entities) {
      if (s.substr(i).starts_with(name)) {
        out += c;
        // Goes past the whole entity, so its result is not decoded again: "&amp;lt;" gives "&lt;",
        // not "<".
        i += name.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

}  // namespace

bool scheme_allowed(std::string_view url, bool image) {
  std::string seen;  // what a browser reads: leading controls and spaces gone, tab/LF/CR dropped
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  for (; i < url.size(); ++i) {
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') {
      // Lower case makes "HTTPS:" match below. The cast is needed because std::tolower is
      // undefined for negative values.
      seen += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    }
  }
  // A scheme starts with a letter, so "/a", "#a" and an empty address are relative and pass.
  if (seen.empty() || !std::isalpha(static_cast<unsigned char>(seen[0]))) return true;
  std::size_t k = 0;
  while (k < seen.size() && (std::isalnum(static_cast<unsigned char>(seen[k])) || seen[k] == '+' ||
                             seen[k] == '-' || seen[k] == '.')) {
    ++k;
  }
  // In "a/b:c" the loop stops at "/", so the later colon belongs to a path. In "java\tscript:x"
  // the tab is already gone, k is 10 and the scheme "javascript" is refused below.
  if (k == seen.size() || seen[k] != ':') return true;  // no scheme
  const std::string scheme = seen.substr(0, k);
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") return true;
  if (!image || scheme != "data") return false;
  for (const char* type : {"image/png", "image/gif", "image/jpeg", "image/webp"}) {
    const std::string prefix = std::string("data:") + type;
    // The type has to end at ";" or ",": "data:image/png;base64,AA" passes and
    // "data:image/pngx,AA" does not. The size test keeps the index inside the string.
    if (seen.starts_with(prefix) && seen.size() > prefix.size() &&
        (seen[prefix.size()] == ';' || seen[prefix.size()] == ',')) {
      return true;
    }
  }
  return false;
}

std::string check_html(std::string_view html, bool safe) {
  std::string decoded;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    const std::string_view text = html.substr(i, lt == std::string_view::npos ? html.npos : lt - i);
    if (!decode(text, decoded)) return "unescaped text: " + std::string(text.substr(0, 80));
    if (lt == std::string_view::npos) break;
    // The first ">" ends the tag even inside quotes, as a value must have it escaped: <a
    // href="x>y"> is cut after x and reported as an unterminated value.
    const std::size_t gt = html.find('>', lt);
    if (gt == std::string_view::npos) return "unclosed tag";
    std::string_view tag = html.substr(lt + 1, gt - lt - 1);
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    std::size_t n = 0;
    while (n < tag.size() && tag[n] != ' ') ++n;
    const std::string name(tag.substr(0, n));
    const auto element = allowed().find(name);
    if (element == allowed().end()) return "element <" + name + "> outside the table";
    std::string_view rest = tag.substr(n);
    if (closing && !rest.empty()) return "closing tag with attributes";
    // Each round takes one space, one name and, if there is one, its value. A trailing space
    // leaves an empty name, which no set contains.
    while (!rest.empty()) {
      if (rest[0] != ' ') return "attributes not separated: " + std::string(tag);
      rest.remove_prefix(1);
      std::size_t e = 0;
      while (e < rest.size() && rest[e] != '=' && rest[e] != ' ') ++e;
      const std::string attr(rest.substr(0, e));
      if (!element->second.contains(attr)) return "attribute " + attr + " on <" + name + ">";
      rest.remove_prefix(e);
      if (rest.empty() || rest[0] == ' ') {
        if (attr != "controls") return "attribute " + attr + " without a value";
        // The space stays in rest, as the next round expects it as its separator.
        continue;
      }
      // rest[0] is "=" here, so the value starts at offset 2, after the opening quote.
      if (rest.size() < 2 || rest[1] != '"') return "unquoted value of " + attr;
      const std::size_t close = rest.find('"', 2);
      if (close == std::string_view::npos) return "unterminated value of " + attr;
      if (!decode(rest.substr(2, close - 2), decoded)) return "unescaped value of " + attr;
      // Only img may use the data: images; a video with such a src is refused.
      if (safe && (attr == "href" || attr == "src") && !scheme_allowed(decoded, name == "img")) {
        return "forbidden scheme in " + attr + ": " + decoded;
      }
      rest.remove_prefix(close + 1);
    }
    i = gt + 1;
  }
  return {};
}

}  // namespace vorn::test
