// Checks the tree-sitter grammar against the scan: the tree of a document
// holds a node for every object of the display reading but plain characters
// and line ends, in the scan's order, over the object's exact byte range,
// with its fields over the views the scan hands out.
#pragma once

#include <string>
#include <string_view>

extern "C" {
struct TSLanguage;
struct TSParser;
struct TSTree;
const TSLanguage* tree_sitter_vorn(void);
}

namespace vorn::test {

// Empty when the tree agrees with the display reading of `text`; otherwise
// what differs, objects and nodes side by side.
std::string tree_mismatch(std::string_view text, const TSTree* tree);

// A parser of the grammar, owned.
class TreeParser {
 public:
  TreeParser();
  ~TreeParser();
  TreeParser(const TreeParser&) = delete;
  TreeParser& operator=(const TreeParser&) = delete;
  // A fresh tree of `text`, or the tree of `text` after an edit, reusing
  // `old` (already edited with ts_tree_edit); the caller deletes it.
  TSTree* parse(std::string_view text, const TSTree* old = nullptr);
  TSParser* get() const noexcept { return parser_; }

 private:
  TSParser* parser_;
};

}  // namespace vorn::test
