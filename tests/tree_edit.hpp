// Editing a text under a tree-sitter tree, as an editor does: the text
// changes, and the old tree is told where, so that the next parse reuses it.
// Header-only, for the tests, the fuzz target and the benchmark.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::test {

// The row and column (bytes) of `offset` in `text`.
inline TSPoint point_at(std::string_view text, std::size_t offset) {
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

// Replaces `removed` bytes at `at` of `text` with `inserted`; returns the
// edit to tell a tree of the old text.
inline TSInputEdit replace_text(std::string& text, std::size_t at, std::size_t removed, std::string_view inserted) {
  TSInputEdit edit{};
  edit.start_byte = static_cast<std::uint32_t>(at);
  edit.old_end_byte = static_cast<std::uint32_t>(at + removed);
  edit.new_end_byte = static_cast<std::uint32_t>(at + inserted.size());
  edit.start_point = point_at(text, at);
  edit.old_end_point = point_at(text, at + removed);
  // A new string, not replace() or insert(), of which g++ 12 wrongly warns
  // that their copies overlap (-Wrestrict) once inlined.
  std::string edited;
  edited.reserve(text.size() - removed + inserted.size());
  edited.append(text, 0, at).append(inserted).append(text, at + removed);
  text = std::move(edited);
  edit.new_end_point = point_at(text, at + inserted.size());
  return edit;
}

// The same, and tells `tree`.
inline void edit_text(std::string& text, TSTree* tree, std::size_t at, std::size_t removed, std::string_view inserted) {
  const TSInputEdit edit = replace_text(text, at, removed, inserted);
  ts_tree_edit(tree, &edit);
}

// The tree as an S-expression of its named nodes.
inline std::string tree_string(const TSTree* tree) {
  char* s = ts_node_string(ts_tree_root_node(tree));
  std::string out(s);
  std::free(s);
  return out;
}

}  // namespace vorn::test
