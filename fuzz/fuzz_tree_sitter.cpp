// The tree-sitter grammar on any well-formed UTF-8 text: every object of
// the display reading but plain characters and line ends is a node over the
// same bytes, and a parse after an edit (the input's first byte says where)
// equals a fresh one.
#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vorn/vorn.hpp>

#include "tree_check.hpp"

namespace {

std::string sexp(const TSTree* tree) {
  char* s = ts_node_string(ts_tree_root_node(tree));
  std::string out(s);
  std::free(s);
  return out;
}

TSPoint point_at(std::string_view text, std::size_t offset) {
  TSPoint p{0, 0};
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.row;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

[[noreturn]] void fail(const char* what, std::string_view text, const std::string& detail) {
  std::fprintf(stderr, "%s\ninput (%zu bytes)\n%s\n", what, text.size(), detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte places an edit: it deletes the byte there, if any.
  const std::size_t cut = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The renderers refuse ill-formed text and NUL bytes; so does the grammar's
  // agreement.
  if (vorn::find_invalid(text) != std::string_view::npos) return 0;

  static vorn::test::TreeParser parser;
  TSTree* tree = parser.parse(text);
  if (const std::string m = vorn::test::tree_mismatch(text, tree); !m.empty())
    fail("the tree disagrees with the scan", text, m);

  if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0x80) == 0) {
    std::string edited = text;
    edited.erase(cut, 1);
    TSInputEdit edit{};
    edit.start_byte = edit.new_end_byte = static_cast<std::uint32_t>(cut);
    edit.old_end_byte = static_cast<std::uint32_t>(cut + 1);
    edit.start_point = edit.new_end_point = point_at(text, cut);
    edit.old_end_point = point_at(text, cut + 1);
    ts_tree_edit(tree, &edit);
    TSTree* again = parser.parse(edited, tree);
    TSTree* fresh = parser.parse(edited);
    if (sexp(again) != sexp(fresh)) fail("an incremental parse differs from a fresh one", edited, sexp(again));
    ts_tree_delete(again);
    ts_tree_delete(fresh);
  }
  ts_tree_delete(tree);
  return 0;
}
