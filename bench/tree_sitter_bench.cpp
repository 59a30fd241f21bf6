// The tree-sitter grammar as an editor uses it: a full parse of a document,
// and a keystroke in its middle re-parsed with the old tree, at 1 MB and at
// 64 KB of real text; side by side with tree-sitter's Markdown grammar
// (block, and block with inline) on the same text where its sources were
// built in. Medians of many runs, and counts: the nodes the parser reused on
// a keystroke and those it could not (its log's "reuse_node" against
// "cant_reuse_node_*", medians over the places typed at), which show why a
// keystroke costs what it does.
//
//   tree_sitter_bench FILE [RUNS]
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tree_edit.hpp"

extern "C" const TSLanguage* tree_sitter_vorn(void);
#if defined(VORN_BENCH_MARKDOWN)
extern "C" const TSLanguage* tree_sitter_markdown(void);
extern "C" const TSLanguage* tree_sitter_markdown_inline(void);
#endif

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The first `size` bytes of `text`, cut after a line feed.
std::string prefix(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  const std::size_t cut = text.rfind('\n', size);
  return text.substr(0, cut == std::string::npos ? size : cut + 1);
}

// A place near `fraction` of the text inside a word of a text line: where
// a writer types.
std::size_t typing_place(const std::string& text, double fraction) {
  auto at = static_cast<std::size_t>(static_cast<double>(text.size()) * fraction);
  while (at < text.size()) {
    const std::size_t line = text.rfind('\n', at - 1) + 1;
    const char c = text[line];
    if (std::isalpha(static_cast<unsigned char>(text[at])) && std::isalpha(static_cast<unsigned char>(c))) break;
    ++at;
  }
  return at;
}


struct Counts {
  long reused = 0;
  long not_reused = 0;
};

void count_log(void* payload, TSLogType, const char* message) {
  auto* c = static_cast<Counts*>(payload);
  if (std::strncmp(message, "reuse_node", 10) == 0) ++c->reused;
  if (std::strncmp(message, "cant_reuse_node", 15) == 0) ++c->not_reused;
}

// Parses `text` in full with `lang`; with `inline_lang`, then the inline
// grammar over every `inline` node's range, as tree-sitter's Markdown
// grammar is meant to be used.
TSTree* full_parse(TSParser* p, const TSLanguage* lang, const std::string& text, const TSTree* old = nullptr) {
  ts_parser_set_language(p, lang);
  ts_parser_set_included_ranges(p, nullptr, 0);
  return ts_parser_parse_string(p, old, text.data(), static_cast<std::uint32_t>(text.size()));
}

void collect_inline(TSNode n, std::vector<TSRange>& out) {
  if (std::strcmp(ts_node_type(n), "inline") == 0) {
    out.push_back({ts_node_start_point(n), ts_node_end_point(n), ts_node_start_byte(n), ts_node_end_byte(n)});
    return;
  }
  for (std::uint32_t i = 0; i < ts_node_child_count(n); ++i) collect_inline(ts_node_child(n, i), out);
}

void inline_parse(TSParser* p, const TSLanguage* inline_lang, const std::string& text, const std::vector<TSRange>& ranges) {
  ts_parser_set_language(p, inline_lang);
  ts_parser_set_included_ranges(p, ranges.data(), static_cast<std::uint32_t>(ranges.size()));
  TSTree* t = ts_parser_parse_string(p, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
  ts_tree_delete(t);
}

struct Result {
  double full_ms = 0;
  double key_ms = 0;
  Counts counts;
};

// `inline_lang`: also parse the inline grammar, in full for the full
// parse and over the edited paragraph's inline node for a keystroke.
Result measure(const TSLanguage* lang, const TSLanguage* inline_lang, const std::string& text, int runs) {
  TSParser* p = ts_parser_new();
  Result r;
  std::vector<double> full;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    TSTree* tree = full_parse(p, lang, text);
    if (inline_lang != nullptr) {
      std::vector<TSRange> ranges;
      collect_inline(ts_tree_root_node(tree), ranges);
      inline_parse(p, inline_lang, text, ranges);
    }
    full.push_back(ms_since(t));
    ts_tree_delete(tree);
  }
  r.full_ms = median(full);

  // Typing: one character at a time, at nine places about the middle, each
  // keystroke re-parsed; the parse log of one keystroke at each place counted.
  std::vector<double> keys;
  std::vector<double> reused, not_reused;
  for (const double fraction : {0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7}) {
    std::string doc = text;
    TSTree* tree = full_parse(p, lang, doc);
    const std::size_t at0 = typing_place(doc, fraction);
    const int keystrokes = std::max(runs * 2, 9);
    for (int k = 0; k < keystrokes; ++k) {
      const std::size_t at = at0 + static_cast<std::size_t>(k);
      const auto edited_at = static_cast<std::uint32_t>(at);
      // The text changes before the clock starts: an editor has its own.
      const TSInputEdit edit = vorn::test::replace_text(doc, at, 0, "x");
      Counts counts;
      const bool logged = k == keystrokes - 1;  // timed apart from the others
      if (logged) ts_parser_set_logger(p, TSLogger{&counts, count_log});
      const auto t = Clock::now();
      ts_tree_edit(tree, &edit);
      TSTree* again = full_parse(p, lang, doc, tree);
      if (inline_lang != nullptr) {
        // The inline node the keystroke is in, parsed again.
        TSNode n = ts_node_descendant_for_byte_range(ts_tree_root_node(again), edited_at, edited_at);
        while (!ts_node_is_null(n) && std::strcmp(ts_node_type(n), "inline") != 0) n = ts_node_parent(n);
        if (!ts_node_is_null(n)) {
          std::vector<TSRange> one{{ts_node_start_point(n), ts_node_end_point(n), ts_node_start_byte(n),
                                    ts_node_end_byte(n)}};
          inline_parse(p, inline_lang, doc, one);
        }
      }
      const double ms = ms_since(t);
      if (logged) {
        ts_parser_set_logger(p, TSLogger{nullptr, nullptr});
        reused.push_back(static_cast<double>(counts.reused));
        not_reused.push_back(static_cast<double>(counts.not_reused));
      } else {
        keys.push_back(ms);
      }
      ts_tree_delete(tree);
      tree = again;
    }
    ts_tree_delete(tree);
  }
  r.counts.reused = static_cast<long>(median(reused));
  r.counts.not_reused = static_cast<long>(median(not_reused));
  r.key_ms = median(keys);
  ts_parser_delete(p);
  return r;
}

void report(const char* grammar, const char* size, const Result& r) {
  std::printf("%-22s %-6s full parse %9.3f ms   keystroke %8.4f ms   reused %6ld  not reused %6ld\n", grammar, size,
              r.full_ms, r.key_ms, r.counts.reused, r.counts.not_reused);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tree_sitter_bench FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tree_sitter_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string all = ss.str();
  const std::string big = prefix(all, 1 << 20);
  const std::string small = prefix(all, 64 << 10);

  const Result vorn_big = measure(tree_sitter_vorn(), nullptr, big, runs);
  const Result vorn_small = measure(tree_sitter_vorn(), nullptr, small, runs);
  report("vorn", "1 MB", vorn_big);
  report("vorn", "64 KB", vorn_small);
  std::printf("vorn keystroke, 1 MB against 64 KB: %.2f\n", vorn_big.key_ms / vorn_small.key_ms);
#if defined(VORN_BENCH_MARKDOWN)
  const Result md_big = measure(tree_sitter_markdown(), nullptr, big, runs);
  const Result md_small = measure(tree_sitter_markdown(), nullptr, small, runs);
  const Result mdi_big = measure(tree_sitter_markdown(), tree_sitter_markdown_inline(), big, runs);
  report("markdown block", "1 MB", md_big);
  report("markdown block", "64 KB", md_small);
  report("markdown block+inline", "1 MB", mdi_big);
  std::printf("1 MB, markdown against vorn: full parse %.2f (block) %.2f (block+inline); keystroke %.2f (block) %.2f "
              "(block+inline)\n",
              md_big.full_ms / vorn_big.full_ms, mdi_big.full_ms / vorn_big.full_ms, md_big.key_ms / vorn_big.key_ms,
              mdi_big.key_ms / vorn_big.key_ms);
#endif
  return 0;
}
