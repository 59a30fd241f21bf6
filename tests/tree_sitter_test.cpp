// The tree-sitter grammar against the renderer's scan: the same objects over
// the same bytes on every case and on random documents, and an edited tree
// re-parsed incrementally equal to a fresh parse.
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "render_cases.hpp"
#include "tree_check.hpp"
#include "tree_edit.hpp"

namespace vorn::test {
namespace {

struct TreeDeleter {
  void operator()(TSTree* t) const { ts_tree_delete(t); }
};
using Tree = std::unique_ptr<TSTree, TreeDeleter>;


void expect_agreement(TreeParser& parser, const std::string& text, const std::string& where) {
  const Tree tree(parser.parse(text));
  ASSERT_TRUE(tree) << where;
  const std::string mismatch = tree_mismatch(text, tree.get());
  EXPECT_TRUE(mismatch.empty()) << where << "\ninput: " << ::testing::PrintToString(text) << "\n"
                                << mismatch << tree_string(tree.get());
}

TEST(TreeSitterGrammar, LoadsIntoTheRuntimeAtAbi14) {
  // Debian's runtime and older editors read grammars of ABI 14.
  EXPECT_EQ(ts_language_version(tree_sitter_vorn()), 14u);
  EXPECT_NO_THROW(TreeParser{});
}

// Every query compiles against the grammar: each node and field it names
// exists.
TEST(TreeSitterGrammar, QueriesCompile) {
  for (const char* name : {"highlights", "injections", "folds", "locals", "outline", "textobjects"}) {
    std::ifstream in(std::string(VORN_GRAMMAR_DIR) + "/queries/" + name + ".scm");
    ASSERT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    std::uint32_t offset = 0;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* query = ts_query_new(tree_sitter_vorn(), source.data(), static_cast<std::uint32_t>(source.size()),
                                  &offset, &error);
    EXPECT_NE(query, nullptr) << name << ".scm: error " << error << " at byte " << offset;
    if (query != nullptr) ts_query_delete(query);
  }
}

TEST(TreeSitterGrammar, AgreesWithTheScanOnEveryCase) {
  TreeParser parser;
  for (const char* file : {"conformance.txt", "regressions.txt"})
    for (const auto& c : read_cases(cases_dir() + "/" + file, true)) expect_agreement(parser, c.input, c.where);
  for (const auto& c : read_render_cases(cases_dir() + "/rendering.txt")) expect_agreement(parser, c.input, c.where);
}

// Lines where a forward-only lexer must decide before it has read enough:
// a carriage return that may or may not end the line, an opener whose
// closer is far, a bare address whose end is only known at its last byte.
TEST(TreeSitterGrammar, AgreesWhereTheLexerMustLookAhead) {
  TreeParser parser;
  const std::vector<std::string> lines = {
      "___\r\n", "___\rab__", "___\r", ":::\rx", "!!!\r\n!!!", "```py\rx\n```", "```py\r\nx\r\n```\r\n",
      "![a]\r\nb", "![a]\rb)c\r", "a\r", "\r", "\r\r\n", "x\\\r\n", "*a\\\r\n*", "[a](b\\\r\n)",
      "https://a.b/c).", "https://a)b(c)", "(www.x.org)", "\"https://x.y\"", "www.x.y__. a__",
      "http:smile:", "https:// x", "wwwx.org", "a http://[::1]:80/ b", "xhttps://a.b", "\\(https://a.b)",
      "****x****", "***x***", "~~~~", "____", "a__b__", "__init__", "*a *b*", "2 * 3 * 4", "`` x", "``",
      "# \n## x\n### *y*\n#### z", "\xEF\xBB\xBF# bom", "\xEF\xBB\xBF\n", "\xEF\xBB\xBF\xEF\xBB\xBF# two marks", "[x] (y)", "[a [b](c)", ":+1: :t-rex:",
      "```\n", "```", ":::\n:::", "!!!\nx", "?[v](w) tail", "![", "![a](b", "é*ü*é", "`a*b` *c`d*",
      // After a "[" whose look ahead failed, the line's later ones.
      "[[[[x", "[[a](b)", "[a](([a](b", "[a](b [c](d)", "[x][y](z)", "[a\\](b)[c](d)", "[a\\\\](b)", "[a]([b](c)",
  };
  for (const auto& line : lines) expect_agreement(parser, line, "look-ahead case");
}

// Bytes that are not well-formed UTF-8 (which the renderers refuse) are
// characters to the grammar, as to an editor: they break no node.
TEST(TreeSitterGrammar, IllFormedBytesBreakNothing) {
  TreeParser parser;
  for (const std::string text : {"'#?## \xF0", "a \xFF *b* c\n# x\n", "\xC3", "*\x80*\n[a](\xE2\x82)", "```\xF0\n"}) {
    const Tree tree(parser.parse(text));
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree.get()))) << ::testing::PrintToString(text) << tree_string(tree.get());
  }
}

// Random documents from pieces that make every construct, opener, closer,
// escape and line end, so that they meet in every order.
std::string random_document(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "*", "**", "***", "_", "__", "~", "~~", "`", "```", ":", "smile", "+1", "[", "]", "(", ")", "](",
      "\\", " ", " ", "\t", "a", "b", "1", "\xC3\xA9", "\xF0\x9F\x98\x80", "http://", "https://", "www.",
      "x.org", "HTTPS://", "\n", "\n", "\n", "\r\n", "\r", "# ", "## ", "### ", "#", "![", "?[", "___",
      ":::", "!!!", "!", "?", "py", "<", "\"", "'", ".", ",", ")", "#", "+",
  };
  std::uniform_int_distribution<std::size_t> count(0, 60);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string doc;
  if (rng() % 16 == 0) doc = "\xEF\xBB\xBF";
  for (std::size_t n = count(rng); n > 0; --n) doc += pieces[pick(rng)];
  return doc;
}

TEST(TreeSitterGrammar, AgreesWithTheScanOnRandomDocuments) {
  TreeParser parser;
  std::mt19937 rng(20270103);
  for (int i = 0; i < 50000; ++i) {
    const std::string doc = random_document(rng);
    expect_agreement(parser, doc, "random document " + std::to_string(i));
    if (::testing::Test::HasFailure()) break;  // one counterexample says enough
  }
}


// An edit is told to the old tree, which the parser then reuses: the result
// must be the tree a fresh parse gives, and agree with the scan.
// Edits `text` `edits` times at random and checks each re-parse.
void check_random_edits(TreeParser& parser, std::mt19937& rng, std::string text, int edits) {
  Tree tree(parser.parse(text));
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    const std::size_t removed = std::min<std::size_t>(rng() % 4, text.size() - at);
    std::string inserted = random_document(rng).substr(0, rng() % 6);
    // Never split a character: the grammar reads UTF-8, like the scan.
    auto cont = [&](std::size_t k) { return k < text.size() && (text[k] & 0xC0) == 0x80; };
    if (cont(at) || cont(at + removed)) continue;
    if (!inserted.empty() && (inserted.back() & 0x80) != 0) inserted.clear();
    edit_text(text, tree.get(), at, removed, inserted);
    Tree again(parser.parse(text, tree.get()));
    const Tree fresh(parser.parse(text));
    // A long document is named by its size and the edit, not printed.
    const std::string shown = text.size() < 2000 ? ::testing::PrintToString(text)
                                                 : std::to_string(text.size()) + " bytes, edited at " + std::to_string(at);
    ASSERT_EQ(tree_string(again.get()), tree_string(fresh.get())) << shown;
    const std::string mismatch = tree_mismatch(text, again.get());
    ASSERT_TRUE(mismatch.empty()) << shown << "\n" << mismatch;
    tree = std::move(again);
  }
}

TEST(TreeSitterGrammar, IncrementalParseEqualsAFreshOne) {
  TreeParser parser;
  std::mt19937 rng(7);
  for (int i = 0; i < 3000 && !::testing::Test::HasFatalFailure(); ++i)
    check_random_edits(parser, rng, random_document(rng) + random_document(rng) + random_document(rng), 4);
}

// A document long enough for the chunks that group blocks to nest several
// deep, and header sections among them: edits anywhere, each re-parse equal
// to a fresh one.
TEST(TreeSitterGrammar, IncrementalParseOfALongDocument) {
  TreeParser parser;
  std::mt19937 rng(11);
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    const unsigned kind = rng() % 16;
    text += kind == 0 ? "# Part " : kind == 1 ? "## Part " : kind == 2 ? "### Part " : "";
    std::string piece = random_document(rng);
    std::size_t cut = std::min<std::size_t>(piece.size(), 30);
    while (cut < piece.size() && (piece[cut] & 0xC0) == 0x80) ++cut;  // whole characters only
    text += piece.substr(0, cut) + std::to_string(rng()) + "\n";
    if (rng() % 3 == 0) text += "\n";
  }
  check_random_edits(parser, rng, text, 150);
}

}  // namespace
}  // namespace vorn::test
