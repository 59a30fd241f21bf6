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
#include "tree_edit.hpp"

namespace {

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
    vorn::test::edit_text(edited, tree, cut, 1, "");
    TSTree* again = parser.parse(edited, tree);
    TSTree* fresh = parser.parse(edited);
    if (vorn::test::tree_string(again) != vorn::test::tree_string(fresh))
      fail("an incremental parse differs from a fresh one", edited, vorn::test::tree_string(again));
    ts_tree_delete(again);
    ts_tree_delete(fresh);
  }
  ts_tree_delete(tree);
  return 0;
}
