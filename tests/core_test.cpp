// The parser against the case files, and the span reader's own rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "fixture.hpp"
#include "utf8_simd.hpp"
#include "vorn_core.hpp"

namespace vorn {
namespace {

void expect_cases_parse(const std::string& file) {
  const auto cases = test::read_cases(test::cases_dir() + "/" + file, true);
  for (const auto& c : cases) {
    const std::vector<Vobj> got = parse(c.input);
    if (const std::string report = test::mismatch(c, got); !report.empty()) ADD_FAILURE() << report;
  }
}

TEST(Cases, Conformance) { expect_cases_parse("conformance.txt"); }
TEST(Cases, Regressions) { expect_cases_parse("regressions.txt"); }

// Every object type comes with its one payload variant.
TEST(Cases, TypeAndPayloadAlwaysMatch) {
  for (const char* file : {"conformance.txt", "regressions.txt"}) {
    for (const auto& c : test::read_cases(test::cases_dir() + "/" + file, true)) {
      for (const Vobj& o : parse(c.input)) {
        std::size_t want = 0;
        switch (o.vobj_type) {
          case VobjType::NL: case VobjType::HR: want = 5; break;
          case VobjType::CHAR: want = 0; break;
          case VobjType::URL: case VobjType::IMAGE: case VobjType::VIDEO: want = 2; break;
          case VobjType::CODEBLOCK: want = 3; break;
          case VobjType::HEADER: want = 4; break;
          default: want = 1; break;
        }
        EXPECT_EQ(o.data.index(), want) << c.where;
      }
    }
  }
}

// The C interface sizes its array by this bound without counting; the
// scanner must never yield more, and the bound is reached.
TEST(Scan, ObjectBoundHoldsAndIsTight) {
  for (const std::string text : {"![", "![\n![", "![\n![\n", "___\n___", "a", "\n", "\n\n"}) {
    EXPECT_LE(vorn::count_objects(text), vorn::max_objects(text)) << text;
  }
  EXPECT_EQ(vorn::count_objects("![\n![\n!["), vorn::max_objects("![\n![\n!["));
  EXPECT_EQ(vorn::max_objects(""), 0u);

  static const char* const pieces[] = {"![", "?[", "___", "# ", "```",  ":::",      "!!!",
                                       "a",  "*",  "\\",  "\n", "\r\n", "\xC3\xA9", "\xFF"};
  std::mt19937 rng(3);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = static_cast<int>(rng() % 40); k > 0; --k) text += pieces[pick(rng)];
    ASSERT_LE(vorn::count_objects(text), vorn::max_objects(text)) << testing::PrintToString(text);
  }
}

TEST(FixtureReader, RejectsWhatItCannotRead) {
  const std::string dir = ::testing::TempDir();
  const std::pair<const char*, const char*> bad[] = {
      {"stray line", "case: x\nin: \"a\"\nout: CHAR \"a\" NL\nwhat\n"},
      {"unknown type", "case: x\nin: \"a\"\nout: CHARR \"a\"\n"},
      {"bad escape", "case: x\nin: \"\\q\"\nout: NL\n"},
      {"missing out", "case: x\nin: \"a\"\n"},
      {"no cases", "# nothing\n"},
      {"CHAR of two characters", "case: x\nin: \"ab\"\nout: CHAR \"ab\" NL\n"},
  };
  for (const auto& [name, text] : bad) {
    const std::string path = dir + "/bad_case_" + std::to_string(::getpid()) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    EXPECT_THROW(test::read_cases(path), std::runtime_error) << name;
  }
}

TEST(SpanReader, ReadCharUntilStr) {
  struct Row {
    std::string_view line;
    std::size_t start;
    std::string_view delimiter;
    std::string_view content;
  };
  const Row rows[] = {
      {"ab*cd", 0, "*", "ab"},
      {"a*b*", 1, "*", ""},
      {"a\\*b*c", 0, "*", "a\\*b"},
      {"\\\\*", 0, "*", "\\\\"},
      {"a*b**", 0, "**", "a*b"},
      {"x**", 0, "***", "x**"},
      {"abc", 1, "]", "bc"},
      {"abc", 3, "]", ""},
      {"abc", 7, "]", ""},
      {"a\\", 0, "*", "a\\"},
      {"é*ü", 0, "*", "é"},
      {"éa*ü*", 1, "*", "a"},
      {"日本:猫:", 3, ":", "猫"},
      {"a\\é*", 0, "*", "a\\é"},
      {"abc", 0, "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(read_char_until_str(r.line, r.start, r.delimiter), r.content)
        << test::quote(r.line) << " from " << r.start << " to " << test::quote(r.delimiter);
  }
}

// The closer search reads sixteen bytes at a time on long lines; it must find
// what a byte-by-byte reading finds, with delimiters, runs of them and
// escapes at every position around the block edges.
TEST(SpanReader, BlockSearchAgreesWithByteReading) {
  auto reference = [](std::string_view line, std::size_t k, char delim, std::size_t count) {
    for (const std::size_t n = line.size(); k < n;) {
      if (line[k] == '\\') {
        k += 2;
      } else if (line[k] == delim && n - k >= count &&
                 line.substr(k, count) == std::string(count, delim)) {
        return k;
      } else {
        ++k;
      }
    }
    return line.size();
  };
  static const char* const pieces[] = {"a", "b", "*", "**", "\\", "\\*", "~", ":", "]", "\xC3\xA9"};
  const std::pair<char, std::size_t> closers[] = {{'*', 1}, {'*', 2}, {'*', 3},
                                                  {'~', 2}, {':', 1}, {']', 1}};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    const int length = static_cast<int>(rng() % 50);
    // Mostly plain bytes, so that closers land anywhere in a block.
    for (int k = 0; k < length; ++k) line += rng() % 3 == 0 ? pieces[pick(rng)] : "a";
    for (const auto& [delim, count] : closers) {
      for (std::size_t start = 0; start <= line.size(); ++start) {
        ASSERT_EQ(span_end(line, start, delim, count), reference(line, start, delim, count))
            << test::quote(line) << " from " << start << " to " << std::string(count, delim);
      }
    }
  }
}

TEST(SpanReader, CharAt) {
  EXPECT_EQ(char_at("héllo", 0), std::optional<char32_t>(U'h'));
  EXPECT_EQ(char_at("héllo", 1), std::optional<char32_t>(U'é'));
  EXPECT_EQ(char_at("héllo", 4), std::optional<char32_t>(U'o'));
  EXPECT_EQ(char_at("héllo", 5), std::nullopt);
  EXPECT_EQ(char_at("héllo", 99), std::nullopt);
  EXPECT_EQ(char_at("a😀b", 1), std::optional<char32_t>(U'😀'));
  EXPECT_EQ(char_at("a😀b", 2), std::optional<char32_t>(U'b'));
  EXPECT_EQ(char_at("", 0), std::nullopt);
  EXPECT_EQ(char_at("\xC3", 0), std::optional<char32_t>(0xFFFD));  // cut-off sequence
}

TEST(Lines, ReadLineUntilStrLeavesCursorAfterTerminator) {
  const std::string_view text = "a\n:::\nb\n";
  LineCursor lines(text);
  EXPECT_EQ(read_line_until_str(text, lines, ":::"), "a\n");
  std::string_view line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(lines.next(line));
}

TEST(Utf8, FirstInvalid) {
  const std::pair<std::string_view, std::size_t> rows[] = {
      {"", std::string_view::npos},
      {"plain ascii text, long enough for the word loop", std::string_view::npos},
      {"é中😀\xF4\x8F\xBF\xBF", std::string_view::npos},
      {std::string_view("a\0b", 3), std::string_view::npos},
      {"\x80", 0},
      {"ab\xC0\xAF", 2},
      {"\xED\xA0\x80", 0},
      {"\xED\x9F\xBF\xE2", 3},
      {"\xE0\x9F\xBF", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"abcdefghij\xC3", 10},
      {"\xC3(", 0},
      {"\xE2\x82(", 0},
  };
  for (const auto& [text, at] : rows) {
    EXPECT_EQ(utf8_first_invalid(text), at) << test::quote(text);
    EXPECT_EQ(utf8_first_invalid_bytewise(text), at) << test::quote(text);
  }
}

// The vector reading checks sixteen bytes at a time and only reads one by one
// where a chunk shows an error: every kind of sequence, at every offset around
// the chunk edges, after ASCII or multi-byte text, and random bytes must give
// exactly the offset that reading one by one gives; with NUL bytes about,
// find_invalid must name whichever comes first.
// Each vector reading this machine has: the chunk it names shows the first
// ill-formed sequence, which starts at most three bytes before it.
void expect_chunk_shows_first_error(std::string_view text) {
  const std::size_t e = utf8_first_invalid_bytewise(text);
  for (const auto with : {detail::VectorCheck::ssse3, detail::VectorCheck::avx2}) {
    if (with == detail::VectorCheck::avx2 ? !detail::have_avx2() : !detail::have_ssse3()) continue;
    const std::size_t chunk = detail::utf8_check(with, text, false);
    if (e == std::string_view::npos) {
      ASSERT_EQ(chunk, e) << test::quote(text);
    } else {
      ASSERT_NE(chunk, std::string_view::npos) << test::quote(text);
      ASSERT_LE(chunk, e + 3) << test::quote(text);
      ASSERT_LE(e, chunk + 31) << test::quote(text);
    }
  }
}

TEST(Utf8, VectorReadingAgreesWithBytewise) {
  const std::string_view pieces[] = {
      "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",  // well-formed edges
      "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFF", "\x80", "\xBF",  // ill-formed
      "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xC3\xA9", "\xE2(\xAC"};  // cut off
  const std::string_view fills[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  for (std::string_view fill : fills) {
    for (std::size_t before = 0; before < 40; ++before) {
      std::string head;
      while (head.size() < before) head += fill;
      for (std::string_view piece : pieces) {
        for (const std::string_view after : {std::string_view(), std::string_view("tail after it, long enough")}) {
          const std::string text = head + std::string(piece) + std::string(after);
          ASSERT_EQ(utf8_first_invalid(text), utf8_first_invalid_bytewise(text)) << test::quote(text);
          expect_chunk_shows_first_error(text);
          const std::string with_nul = text + std::string(1, '\0') + std::string(piece);
          ASSERT_EQ(find_invalid(with_nul), std::min(with_nul.find('\0'), utf8_first_invalid_bytewise(with_nul)))
              << test::quote(with_nul);
        }
      }
    }
  }
  std::mt19937 rng(20261215);
  const unsigned char bytes[] = {'a', ' ', 0x00, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xC3,
                                 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
  std::uniform_int_distribution<int> length(0, 100);
  for (int i = 0; i < 50000; ++i) {
    // Mostly well-formed text with one random byte dropped in.
    std::string text;
    for (int k = length(rng); k > 0; --k) text += fills[static_cast<std::size_t>(k) % 4];
    if (!text.empty() && i % 3 != 0) text[rng() % text.size()] = static_cast<char>(bytes[pick(rng)]);
    ASSERT_EQ(utf8_first_invalid(text), utf8_first_invalid_bytewise(text)) << test::quote(text);
    expect_chunk_shows_first_error(text);
    // find_invalid: whichever comes first, an ill-formed sequence or a NUL.
    ASSERT_EQ(find_invalid(text), std::min(text.find('\0'), utf8_first_invalid_bytewise(text)))
        << test::quote(text);
  }
}

}  // namespace
}  // namespace vorn
