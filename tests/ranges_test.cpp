// Source ranges through the public C++ interface: the range of every kind of
// object as a table, then the promises that ranges make, on random documents.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vorn/vorn.hpp>

#include "range_check.hpp"

namespace {

// "KIND begin-end" for every object, space-separated.
struct RangeList {
  std::string out;
  void add(const char* kind, vorn::Range r) {
    if (!out.empty()) out += ' ';
    out += kind;
    out += ' ' + std::to_string(r.begin) + '-' + std::to_string(r.end);
  }
  static const char* name(vorn::VobjType t) {
    static const char* const names[] = {"NL",    "CHAR",  "ITALIC", "BOLD",  "EMPHASIS", "STRIKE",
                                        "UNDER", "URL",   "EMOJI",  "CODE",  "CODEBLOCK", "IMAGE",
                                        "VIDEO", "HEADER", "HR",    "NOTE",  "WARNING"};
    return names[static_cast<int>(t)];
  }
  void on_char(std::string_view, vorn::Range r) { add("CHAR", r); }
  void on_text(vorn::VobjType t, std::string_view, vorn::Range r) { add(name(t), r); }
  void on_link(vorn::VobjType t, std::string_view, std::string_view, vorn::Range r) {
    add(name(t), r);
  }
  void on_header(std::uint8_t, std::string_view, vorn::Range r) { add("HEADER", r); }
  void on_block(vorn::VobjType t, vorn::BlockText, vorn::Range r) { add(name(t), r); }
  void on_rule(vorn::Range r) { add("HR", r); }
  void on_newline(vorn::Range r) { add("NL", r); }
};

std::string ranges(std::string_view text) {
  RangeList list;
  vorn::scan(text, list);
  return list.out;
}

struct RangeCase {
  const char* what;
  std::string text;
  const char* expected;
};

TEST(Ranges, EveryKindOfObject) {
  const RangeCase cases[] = {
      {"empty text", "", ""},
      {"lone line feed", "\n", "NL 0-1"},
      {"final line feed", "a\n", "CHAR 0-1 NL 1-2"},
      {"no final line feed: empty NL", "a", "CHAR 0-1 NL 1-1"},
      {"CRLF: the NL takes the CR", "a\r\nb", "CHAR 0-1 NL 1-3 CHAR 3-4 NL 4-4"},
      {"lone CR at the end is a character", "a\r", "CHAR 0-1 CHAR 1-2 NL 2-2"},
      {"escape covers the backslash", "\\*x", "CHAR 0-2 CHAR 2-3 NL 3-3"},
      {"escaped multi-byte character", "\\\xC3\xA9", "CHAR 0-3 NL 3-3"},
      {"backslash ending a line", "a\\\n", "CHAR 0-1 CHAR 1-2 NL 2-3"},
      {"multi-byte characters",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "CHAR 0-2 CHAR 2-5 CHAR 5-9 NL 9-9"},
      {"closed and unclosed spans", "*a* **b", "ITALIC 0-3 CHAR 3-4 BOLD 4-7 NL 7-7"},
      {"emphasis", "***x***\n", "EMPHASIS 0-7 NL 7-8"},
      {"strike, unclosed underline", "~~s~~__u", "STRIKE 0-5 UNDER 5-8 NL 8-8"},
      {"code and emoji", "`c`:smile:", "CODE 0-3 EMOJI 3-10 NL 10-10"},
      {"unclosed emoji", "a:b", "CHAR 0-1 EMOJI 1-3 NL 3-3"},
      {"links, complete and not", "[a](b) [c", "URL 0-6 CHAR 6-7 URL 7-9 NL 9-9"},
      {"link without url", "[a]\r\n", "URL 0-3 NL 3-5"},
      {"header", "# Hi\n", "HEADER 0-4 CHAR 0-1 CHAR 1-2 CHAR 2-3 CHAR 3-4 NL 4-5"},
      {"image line with CRLF", "![a](b)\r\n", "IMAGE 0-7 CHAR 0-1 URL 1-7 NL 7-9"},
      {"video line", "?[v](w) x", "VIDEO 0-9 CHAR 0-1 URL 1-7 CHAR 7-8 CHAR 8-9 NL 9-9"},
      {"rule", "___\n", "HR 0-3 UNDER 0-3 NL 3-4"},
      {"note with terminator, then a line", ":::\nx\n:::\nz",
       "NOTE 0-9 EMOJI 0-2 EMOJI 2-3 NL 3-4 CHAR 10-11 NL 11-11"},
      {"code block, CRLF terminator", "```py\ncode\n```\r\n",
       "CODEBLOCK 0-14 CODE 0-2 CODE 2-5 NL 5-6"},
      {"warning without terminator", "!!!\nrest\n",
       "WARNING 0-9 CHAR 0-1 CHAR 1-2 CHAR 2-3 NL 3-4"},
      {"block opened on the last line", ":::", "NOTE 0-3 EMOJI 0-2 EMOJI 2-3 NL 3-3"},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(ranges(c.text), c.expected) << c.what;
    EXPECT_EQ(vorn::test::check_ranges(c.text), "") << c.what;
  }
}

TEST(Ranges, ClosedOrNotFollowsFromTheRange) {
  struct Closed : vorn::IgnoreObjects {
    std::string out;
    void on_text(vorn::VobjType t, std::string_view s, vorn::Range r) {
      out += vorn::span_closed(t, s, r) ? 'c' : 'o';
    }
    void on_link(vorn::VobjType, std::string_view alt, std::string_view url, vorn::Range r) {
      out += vorn::link_closed(alt, url, r) ? 'C' : 'O';
    }
  };
  const std::pair<const char*, const char*> cases[] = {
      {"*a* *b", "co"},  {"***a*** ***", "co"}, {"`x` `", "co"},     {":smile: :smile", "co"},
      {"~~~~ __", "co"}, {"[a](b) [a](b", "CO"}, {"[a]xb) [a]", "CO"}, {"[]() [", "CO"},
      {"**", "o"},       {"**a\\**", "o"},
  };
  for (const auto& [text, expected] : cases) {
    Closed v;
    vorn::scan(text, v);
    EXPECT_EQ(v.out, expected) << text;
  }
}

// Random documents built from the pieces that make markup, so that every
// construct, escape, break and character width meets every other.
TEST(Ranges, PromisesHoldOnRandomDocuments) {
  static const char* const pieces[] = {
      "a", "b", " ", "*", "**", "***", "~~", "__", "_", "`", ":", "[", "]", "(", ")", "\\",
      "\n", "\r\n", "\r", "# ", "## ", "### ", "![", "?[", "___", "```", ":::", "!!!",
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "smile", "\n```\n", "\n:::\n", "\n!!!\n"};
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
    ASSERT_EQ(vorn::test::check_ranges(text), "") << testing::PrintToString(text);
  }
}

// Splits a run back into characters, each with its own range.
struct Runs : RangeList {
  void on_plain(std::string_view run, vorn::Range r, std::size_t chars) {
    split(run, r, chars, false);
  }
  void split(std::string_view run, vorn::Range r, std::size_t chars, bool escapes) {
    ASSERT_EQ(run.size(), r.size());
    std::size_t seen = 0;
    for (std::size_t i = 0; i < run.size(); ++seen) {
      const std::size_t from = i;
      if (escapes && run[i] == '\\') {
        ++i;  // an escaped character's range takes its backslash in
        ASSERT_LT(i, run.size()) << "a run ends in an escaping backslash";
      }
      std::size_t len = vorn::utf8_char_length(static_cast<unsigned char>(run[i]));
      if (len > run.size() - i) len = run.size() - i;
      add("CHAR", vorn::Range{r.begin + from, r.begin + i + len});
      i += len;
    }
    ASSERT_EQ(seen, chars);
  }
};

// The same, for a visitor that also takes escapes in its runs.
struct EscapedRuns : Runs {
  void on_escaped_run(std::string_view run, vorn::Range r, std::size_t chars) {
    split(run, r, chars, true);
  }
};

// A visitor that takes runs gets the same characters as one without, in
// bulk: split into characters again, its runs give exactly the objects and
// ranges of the per-character scan, on random documents, ill-formed bytes
// included; and so do runs with escapes in them (rows of backslashes, a
// backslash that ends a line or a 64-byte window, escaped wide characters).
template <class Visitor>
void check_runs(std::uint32_t seed) {
  static const char* const pieces[] = {"plain words ", "a", "*b*", "\\*", "\n", "\r\n", "# ",
                                       "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x82", "\xFF", ":x:",
                                       "[l](u)", "```\n", "_", "~", "\\", "\\\\", "\\\xE4\xB8\xAD",
                                       "\\\n"};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int i = 0; i < 5000; ++i) {
    // Lines long enough to cross 64-byte windows, so that every piece lands
    // on a window's edge now and then.
    std::string text;
    for (int line = static_cast<int>(rng() % 4); line >= 0; --line) {
      for (int k = static_cast<int>(rng() % 60); k > 0; --k) text += pieces[pick(rng)];
      text += '\n';
    }
    Visitor runs;
    vorn::scan(text, runs);
    ASSERT_EQ(runs.out, ranges(text)) << testing::PrintToString(text);
    if (vorn::utf8_first_invalid(text) == std::string_view::npos) {
      Visitor valid;
      vorn::scan_valid(text, valid);
      ASSERT_EQ(valid.out, ranges(text)) << testing::PrintToString(text);
    }
    // Without the masks (as on machines without SSE2), runs are read byte by byte.
    Visitor bytewise;
    vorn::scan_bytewise(text, bytewise);
    ASSERT_EQ(bytewise.out, ranges(text)) << testing::PrintToString(text);
  }
}

TEST(Ranges, PlainRunsAreTheSameCharactersInBulk) { check_runs<Runs>(7); }
TEST(Ranges, RunsWithEscapesAreTheSameCharactersInBulk) { check_runs<EscapedRuns>(11); }

TEST(Validation, FirstIllFormedSequenceOrNul) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", std::string_view::npos},
      {"plain \xC3\xA9", std::string_view::npos},
      {std::string("ab\0c", 4), 2},
      {"ab\xC3", 2},                              // cut off by the end
      {std::string("\xC0\xAF\0", 3), 0},          // overlong, before the NUL
      {std::string("a\0\xFF", 3), 1},             // NUL before the bad byte
      {"xx\xED\xA0\x80", 2},                      // surrogate
      {"\xF4\x90\x80\x80", 0},                    // above U+10FFFF
  };
  for (const auto& [text, at] : cases) {
    EXPECT_EQ(vorn::find_invalid(text), at) << testing::PrintToString(text);
  }
}

}  // namespace
