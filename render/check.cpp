// The writer's checks, on the scan of the display reading: what a reader
// would see that its writer likely did not mean.
#include <vorn/check.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "emoji.hpp"
#include "escape.hpp"
#include "line_state.hpp"
#include "output.hpp"
#include "url.hpp"

namespace vorn {
namespace {

using render_detail::code_language;
using render_detail::for_each_emoji;
using render_detail::find_emoji;
using render_detail::line_at;
using render_detail::link_url_kept;

struct CodeInfo {
  std::string_view name;
  Severity severity;
};

constexpr std::array<CodeInfo, check_code_count> codes = {{
    {"unclosed-block", Severity::error},
    {"unclosed-span", Severity::warning},
    {"dropped-url", Severity::warning},
    {"unknown-emoji", Severity::warning},
    {"unclosed-media", Severity::warning},
    {"empty-header", Severity::info},
    {"fence-language", Severity::info},
}};

// Joins `parts`. (Messages are built by appending: g++ 12 warns, wrongly,
// of overlapping copies in a chain of operator+ that starts with a literal.)
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view p : parts) out.append(p);
  return out;
}

std::string quoted(std::string_view s) { return cat({"'", s, "'"}); }

// The end of the line that byte `at` of `text` is on, without its line break.
std::size_t line_end(std::string_view text, std::size_t at) {
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return text.size();
  if (end > at && text[end - 1] == '\r') --end;
  return end;
}

// The scheme a browser finds in `url` ("javascript"), or empty: leading C0
// controls and spaces skipped, tab, line feed and carriage return ignored,
// as the renderer reads it.
std::string scheme_of(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(scheme.size() > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return {};
    scheme += static_cast<char>(c | 0x20);
  }
  return {};
}

// Edit distance, for the nearest emoji names; gives up (returns `limit` + 1)
// once every way is over `limit`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

// Up to three known names nearest to `name`: those it starts (a name typed
// in part), then the closest by edit distance; the shorter first, then in
// name order.
std::vector<std::string_view> nearest_emoji(std::string_view name) {
  struct Near {
    std::size_t distance;
    std::string_view name;
    bool before(const Near& o) const {
      if (distance != o.distance) return distance < o.distance;
      if (name.size() != o.name.size()) return name.size() < o.name.size();
      return name < o.name;
    }
  };
  // The best three so far, best first: an insertion, not a sort of every
  // near name (which also costs the npm module a sort's code).
  Near best[3];
  std::size_t kept = 0;
  const std::size_t limit = name.size() <= 3 ? 1 : 2;
  for_each_emoji([&](std::string_view known, std::string_view) {
    const std::size_t d = known.starts_with(name) ? 0 : distance(name, known, limit);
    if (d > limit) return;
    const Near near{d, known};
    std::size_t i = kept < 3 ? kept++ : 3;
    if (i == 3) {
      if (!near.before(best[2])) return;
      i = 2;
    }
    for (; i > 0 && near.before(best[i - 1]); --i) best[i] = best[i - 1];
    best[i] = near;
  });
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < kept; ++i) names.push_back(best[i].name);
  return names;
}

std::string_view span_name(VobjType type) {
  switch (type) {
    case VobjType::ITALIC: return "italic";
    case VobjType::BOLD: return "bold";
    case VobjType::EMPHASIS: return "bold italic";
    case VobjType::STRIKETHROUGH: return "strikethrough";
    case VobjType::UNDERLINE: return "underline";
    case VobjType::INLINECODE: return "inline code";
    default: return "span";
  }
}

struct Checker : IgnoreObjects {
  std::string_view text;
  const CheckOptions& options;
  std::vector<Finding> findings;

  Checker(std::string_view t, const CheckOptions& o) : text(t), options(o) {}

  Finding* add(CheckCode code, Range range, std::string message) {
    if (!options.reports(code)) return nullptr;
    findings.push_back({code, check_code_severity(code), range, std::move(message), {}});
    return &findings.back();
  }

  void on_unclosed(VobjType type, Range opener) {
    const std::string_view marker = text.substr(opener.begin, opener.size());
    Finding* f = add(CheckCode::unclosed_span, opener,
                     cat({quoted(marker), " shows as typed: nothing closes its ", span_name(type), " on this line"}));
    if (f == nullptr) return;
    std::string escaped;
    for (const char c : marker) escaped.append({'\\', c});
    f->fixes.push_back({"escape it", opener, escaped});
    // The closer counts only right after a character that is no blank
    // (inline code needs none): after the line's last such one.
    std::size_t at = line_end(text, opener.end);
    if (type != VobjType::INLINECODE) {
      while (at > opener.end && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    }
    f->fixes.push_back({"close it at the end of the line", Range{at, at}, std::string(marker)});
  }

  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    const bool media = type == VobjType::IMAGE || type == VobjType::VIDEO;
    const std::string_view what = type == VobjType::IMAGE ? "image" : type == VobjType::VIDEO ? "video" : "link";
    if (media) {
      // The language reads a media line's alt up to "]" and its address up
      // to ")"; either may run to the end of the line instead.
      const std::size_t end = line_end(text, r.begin);
      const auto offset = [&](std::string_view v) { return static_cast<std::size_t>(v.data() - text.data()); };
      const std::size_t alt_end = r.begin + 2 + alt.size();
      const bool has_bracket = alt_end < end && text[alt_end] == ']';
      const bool has_paren = url.data() != nullptr && offset(url) + url.size() < end && text[offset(url) + url.size()] == ')';
      if (!has_bracket || !has_paren) {
        Finding* f = add(CheckCode::unclosed_media, r,
                         has_bracket ? cat({"this ", what, " line has no ')': its address runs to the end of the line"})
                                     : cat({"this ", what, " line has no ']': its text runs to the end of the line and it "
                                            "has no address"}));
        if (f != nullptr && has_bracket) f->fixes.push_back({"close it", Range{end, end}, ")"});
      }
    }
    if (!link_url_kept(type, alt, url, Reading::display, false)) {
      const std::string scheme = scheme_of(url);
      add(CheckCode::dropped_url, r,
          cat({"this ", what, "'s address is dropped", scheme.empty() ? "" : " (its scheme is '", scheme,
               scheme.empty() ? "" : ":')", ": only addresses without a scheme, http:, https:, mailto: and tel:",
               type == VobjType::IMAGE ? " (and data:image/png, gif, jpeg or webp)" : "", " are kept, so the ", what,
               " shows inert"}));
    }
  }

  void on_text(VobjType type, std::string_view name, Range r) {
    if (type != VobjType::EMOJI || !find_emoji(name).empty()) return;
    const std::vector<std::string_view> near = nearest_emoji(name);
    std::string message = cat({":", name, ": is no known emoji: it shows as typed"});
    for (std::size_t i = 0; i < near.size(); ++i) message += cat({i == 0 ? "; did you mean :" : ", :", near[i], ":"});
    if (!near.empty()) message += "?";
    Finding* f = add(CheckCode::unknown_emoji, r, std::move(message));
    if (f == nullptr) return;
    for (const std::string_view n : near)
      f->fixes.push_back({cat({"write :", n, ":"}), Range{r.begin + 1, r.end - 1}, std::string(n)});
  }

  void on_header(std::uint8_t, std::string_view content, Range r) {
    if (content.find_first_not_of(" \t") != std::string_view::npos) return;
    add(CheckCode::empty_header, r, "this header has no text: it shows as an empty heading");
  }

  void on_block(VobjType type, BlockText, Range r) {
    const std::string_view opening = line_at(text, r.begin);
    if (type == VobjType::CODEBLOCK) {
      const std::string_view rest = opening.substr(code_fence.size());
      const std::size_t word_at = rest.find_first_not_of(" \t");
      if (word_at != std::string_view::npos && code_language(opening).empty()) {
        const std::string_view word = rest.substr(word_at, std::min(rest.find_first_of(" \t", word_at), rest.size()) - word_at);
        add(CheckCode::fence_language, Range{r.begin, r.begin + opening.size()},
            cat({quoted(word),
                 word_at > 0 ? " is no language word: it must follow the fence with no blank between, so the code "
                               "shows with no language"
                             : " after the fence is no language word (letters, digits and _ + - . # up to a blank): "
                               "the code shows with no language"}));
      }
    }
    const std::string_view fence = type == VobjType::CODEBLOCK ? code_fence
                                   : type == VobjType::NOTE    ? note_fence
                                                               : warning_fence;
    // A closed block's range ends with its terminator line, without its line
    // break; one that never closes runs to the end of the text.
    const std::string_view whole = text.substr(r.begin, r.size());
    const std::size_t last_line = whole.rfind('\n');
    if (last_line != std::string_view::npos && whole.substr(last_line + 1) == fence) return;
    const std::string_view kind = type == VobjType::CODEBLOCK ? "code block"
                                  : type == VobjType::NOTE    ? "note"
                                                              : "warning";
    Finding* f = add(CheckCode::unclosed_block, Range{r.begin, r.begin + opening.size()},
                     cat({"this ", kind, " never closes: everything after it, to the end of the document, shows "
                                         "inside it"}));
    if (f == nullptr) return;
    // Where the writer most likely meant it to end: before its first empty
    // line; else at the end of the document.
    const std::size_t content = std::min(r.begin + opening.size() + 1, text.size());
    for (std::size_t at = content; at < text.size();) {
      const std::size_t end = line_end(text, at);
      if (end == at) {
        f->fixes.push_back({"close it here", Range{at, at}, cat({fence, "\n"})});
        break;
      }
      at = text.find('\n', end);
      if (at == std::string_view::npos) break;
      ++at;
    }
    const bool ends_line = !text.empty() && text.back() == '\n';
    f->fixes.push_back({"close it at the end of the document", Range{text.size(), text.size()},
                        ends_line ? cat({fence, "\n"}) : cat({"\n", fence})});
  }
};

// Where byte offsets of a text lie as a caller counts: in its units, and as
// a line and a column from 1 (columns in characters). Offsets are looked up
// after the walk over the text that finds them all at once.
class Places {
 public:
  struct Place {
    std::size_t unit, line, column;
  };

  Places(std::string_view text, const std::vector<Finding>& findings, PositionUnit units) {
    for (const Finding& f : findings) {
      offsets_.push_back(f.range.begin);
      offsets_.push_back(f.range.end);
      for (const Fix& fix : f.fixes) {
        offsets_.push_back(fix.range.begin);
        offsets_.push_back(fix.range.end);
      }
    }
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    Place p{0, 1, 1};
    std::size_t at = 0;
    for (const std::size_t offset : offsets_) {
      for (; at < offset && at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if ((c & 0xC0) == 0x80) continue;  // a character counts at its first byte
        const std::size_t bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        p.unit += units == PositionUnit::bytes ? bytes : units == PositionUnit::utf16 && bytes == 4 ? 2 : 1;
        if (c == '\n') {
          ++p.line;
          p.column = 1;
        } else {
          ++p.column;
        }
      }
      places_.push_back(p);
    }
  }

  const Place& at(std::size_t offset) const {
    return places_[static_cast<std::size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), offset) -
                                            offsets_.begin())];
  }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<Place> places_;
};

}  // namespace

std::string findings_json(std::string_view text, const std::vector<Finding>& findings, PositionUnit units,
                          std::string_view file) {
  const Places places(text, findings, units);
  std::string json;
  render_detail::Output out(RenderSink{&json, [](void* to, const char* bytes, std::size_t n) {
                                         static_cast<std::string*>(to)->append(bytes, n);
                                         return true;
                                       }});
  // A string value, escaped as the JSON renderer escapes its own.
  auto string = [&out](std::string_view s) {
    out.put('"');
    render_detail::put_json_chars(out, s);
    out.put('"');
  };
  auto number = [&out](std::string_view key, std::size_t n) {
    out.put(key);
    out.put_number(n);
  };
  for (const Finding& f : findings) {
    const Places::Place& begin = places.at(f.range.begin);
    const Places::Place& end = places.at(f.range.end);
    out.put('{');
    if (!file.empty()) {
      out.put("\"file\":");
      string(file);
      out.put(',');
    }
    number("\"line\":", begin.line);
    number(",\"column\":", begin.column);
    number(",\"end_line\":", end.line);
    number(",\"end_column\":", end.column);
    number(",\"begin\":", begin.unit);
    number(",\"end\":", end.unit);
    out.put(",\"severity\":");
    string(severity_name(f.severity));
    out.put(",\"code\":");
    string(check_code_name(f.code));
    out.put(",\"message\":");
    string(f.message);
    out.put(",\"fixes\":[");
    for (std::size_t i = 0; i < f.fixes.size(); ++i) {
      const Fix& fix = f.fixes[i];
      out.put(i == 0 ? "{\"title\":" : ",{\"title\":");
      string(fix.title);
      number(",\"begin\":", places.at(fix.range.begin).unit);
      number(",\"end\":", places.at(fix.range.end).unit);
      out.put(",\"text\":");
      string(fix.text);
      out.put('}');
    }
    out.put("]}\n");
  }
  out.flush();
  return json;
}

std::vector<Finding> check(std::string_view text, const CheckOptions& options) {
  Checker checker(text, options);
  scan(text, checker, Reading::display);
  return std::move(checker.findings);
}

std::string_view check_code_name(CheckCode code) noexcept { return codes[static_cast<std::size_t>(code)].name; }

std::optional<CheckCode> check_code_named(std::string_view name) noexcept {
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].name == name) return static_cast<CheckCode>(i);
  return std::nullopt;
}

Severity check_code_severity(CheckCode code) noexcept { return codes[static_cast<std::size_t>(code)].severity; }

std::string_view severity_name(Severity severity) noexcept {
  return severity == Severity::error ? "error" : severity == Severity::warning ? "warning" : "info";
}

std::optional<Severity> severity_named(std::string_view name) noexcept {
  if (name == "error") return Severity::error;
  if (name == "warning") return Severity::warning;
  if (name == "info") return Severity::info;
  return std::nullopt;
}

}  // namespace vorn
