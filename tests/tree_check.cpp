#include "tree_check.hpp"

#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>
#include <vorn/vorn.hpp>

namespace vorn::test {
namespace {

// An object or a node, as the two are compared: its object type, its range,
// and the ranges of its fields (empty ones where it has none).
struct Item {
  std::string type;
  Range range;
  Range first;   // a span's text, an emoji's name, a link's alt, a header's content
  Range second;  // a link's address
  friend bool operator==(const Item&, const Item&) = default;
};

constexpr Range none{0, 0};

struct Collector {
  std::string_view text;
  std::vector<Item> items;

  Range of(std::string_view view) const {
    if (view.empty()) return none;
    const auto at = static_cast<std::size_t>(view.data() - text.data());
    return Range{at, at + view.size()};
  }
  void on_char(std::string_view, Range) {}
  void on_newline(Range) {}
  void on_text(VobjType type, std::string_view s, Range r) {
    items.push_back({std::string(vobj_type_name(type)), r, of(s), none});
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    // A bare address has no alt of its own (see is_bare_address).
    if (type == VobjType::URL && is_bare_address(alt, url)) {
      items.push_back({"URL", r, none, of(url)});
      return;
    }
    items.push_back({std::string(vobj_type_name(type)), r, of(alt), of(url)});
  }
  void on_header(std::uint8_t level, std::string_view content, Range r) {
    items.push_back({"HEADER" + std::to_string(level), r, of(content), none});
  }
  void on_block(VobjType type, BlockText, Range r) { items.push_back({std::string(vobj_type_name(type)), r, none, none}); }
  void on_rule(Range r) { items.push_back({"HR", r, none, none}); }
};

// The object type a node stands for, or nullptr for a node that stands for
// none (a paragraph, a section, a marker, a field).
const char* object_of(std::string_view node) {
  static constexpr std::pair<std::string_view, const char*> table[] = {
      {"italic", "ITALIC"},      {"bold", "BOLD"},
      {"emphasis", "EMPHASIS"},  {"strikethrough", "STRIKETHROUGH"},
      {"underline", "UNDERLINE"}, {"code_span", "INLINECODE"},
      {"emoji", "EMOJI"},        {"link", "URL"},
      {"autolink", "URL"},       {"image", "IMAGE"},
      {"video", "VIDEO"},        {"rule", "HR"},
      {"code_block", "CODEBLOCK"}, {"note", "NOTE"},
      {"warning", "WARNING"},    {"header", "HEADER"},
  };
  for (const auto& [name, object] : table)
    if (name == node) return object;
  return nullptr;
}

Range range_of(TSNode n) { return Range{ts_node_start_byte(n), ts_node_end_byte(n)}; }

Range field(TSNode n, const char* name) {
  const TSNode f = ts_node_child_by_field_name(n, name, static_cast<std::uint32_t>(std::strlen(name)));
  return ts_node_is_null(f) ? none : range_of(f);
}

void walk(TSNode n, std::vector<Item>& items, std::vector<std::string>& faults) {
  const std::string_view type = ts_node_type(n);
  if (ts_node_is_missing(n) || type == "ERROR")
    faults.push_back(std::string(ts_node_is_missing(n) ? "MISSING " : "") + std::string(type) + " at " +
                     std::to_string(ts_node_start_byte(n)));
  if (const char* object = object_of(type)) {
    Item item{object, range_of(n), none, none};
    if (type == "header") {
      const Range level = field(n, "level");
      item.type += std::to_string(level.size() - 1);
      item.first = field(n, "content");
    } else if (type == "link" || type == "image" || type == "video") {
      item.first = field(n, "alt");
      item.second = field(n, "address");
    } else if (type == "autolink") {
      item.second = field(n, "address");
    } else if (type == "emoji") {
      item.first = field(n, "name");
    } else if (type != "rule" && type != "code_block" && type != "note" && type != "warning") {
      item.first = field(n, "text");  // the spans and inline code
    }
    items.push_back(item);
  }
  const std::uint32_t count = ts_node_child_count(n);
  for (std::uint32_t i = 0; i < count; ++i) walk(ts_node_child(n, i), items, faults);
}

std::string show(const Item& i) {
  std::ostringstream o;
  o << i.type << " " << i.range.begin << "-" << i.range.end;
  if (i.first != none) o << " [" << i.first.begin << "-" << i.first.end << "]";
  if (i.second != none) o << " (" << i.second.begin << "-" << i.second.end << ")";
  return o.str();
}

}  // namespace

std::string tree_mismatch(std::string_view text, const TSTree* tree) {
  Collector scan_side{text, {}};
  scan(text, scan_side, Reading::display);
  std::vector<Item> nodes;
  std::vector<std::string> faults;
  walk(ts_tree_root_node(tree), nodes, faults);
  if (faults.empty() && nodes == scan_side.items) return {};
  std::ostringstream o;
  for (const auto& f : faults) o << "tree: " << f << "\n";
  const std::size_t n = std::max(nodes.size(), scan_side.items.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string a = i < scan_side.items.size() ? show(scan_side.items[i]) : "-";
    const std::string b = i < nodes.size() ? show(nodes[i]) : "-";
    o << (a == b ? "   " : "!! ") << "scan " << a << "  |  tree " << b << "\n";
  }
  return o.str();
}

TreeParser::TreeParser() : parser_(ts_parser_new()) {
  if (parser_ == nullptr || !ts_parser_set_language(parser_, tree_sitter_vorn()))
    throw std::runtime_error("the grammar does not load into this tree-sitter runtime");
}

TreeParser::~TreeParser() { ts_parser_delete(parser_); }

TSTree* TreeParser::parse(std::string_view text, const TSTree* old) {
  return ts_parser_parse_string(parser_, old, text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace vorn::test
