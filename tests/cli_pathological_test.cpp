// Large generated inputs through the vorn executable: each output is checked
// for its shape (record counts, first and last record). Each row is a test of
// its own with a generous timeout that only a quadratic or hanging run hits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// Runs large generated inputs through the vorn executable and checks the shape of the record
// stream without holding it whole. A Row supplies the input builder and the expected shape. The
// test writes the input to a temporary file, reads the program's output in chunks and hands them
// to StreamShape, where feed cuts lines and line groups them into records. Totals and the first
// and last record are judged only after the stream has ended.
std::string repeat(std::string_view unit, std::size_t times, std::string_view prefix = "") {
  std::string s;
  s.reserve(prefix.size() + unit.size() * times);
  s.append(prefix);
  for (std::size_t i = 0; i < times; ++i) s.append(unit);
  return s;
}

constexpr std::size_t big = 50'000'000;

struct Row {
  const char* name;
  std::string (*make)();
  std::map<std::string, std::size_t> counts;  // TYPE name -> records
  const char* first;                          // how the first record starts
  const char* last;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Counts the records of a stream as it arrives, keeping the first and last.
struct StreamShape {
  std::map<std::string, std::size_t> counts;
  std::string first, last, current, partial;
  bool in_first = true;

  // An empty line closes a record. The first record is copied before the swap takes the text out
  // of current; the swap also lets the next record reuse the old buffer of last.
  void line(const std::string& l) {
    if (l.starts_with("TYPE=")) ++counts[l.substr(5)];
    if (l.empty()) {
      if (in_first) first = current;
      in_first = false;
      last.swap(current);
      current.clear();
      return;
    }
    current += l;
    current += '\n';
  }
  // A chunk may end anywhere, so an unfinished line waits in partial: "TYPE=N" followed by "L\n\n"
  // gives line("TYPE=NL") and then line(""), which closes the record.
  void feed(const char* data, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] != '\n') continue;
      partial.append(data + start, i - start);
      line(partial);
      partial.clear();
      start = i + 1;
    }
    partial.append(data + start, n - start);
  }
};

class CliPathological : public ::testing::TestWithParam<Row> {};

TEST_P(CliPathological, OutputHasItsShape) {
  const Row& row = GetParam();
  const std::string in = ::testing::TempDir() + "/vorn_pathological_" + std::to_string(getpid());
  {
    // The enclosing block releases the text, up to 50 MB, before the program starts. The unnamed
    // stream below is flushed and closed at the end of its statement, so the program finds the
    // file complete.
    const std::string text = row.make();
    std::ofstream(in, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  FILE* pipe = popen(("\"" VORN_EXE "\" < " + in).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  StreamShape shape;
  std::string buffer(1 << 20, '\0');
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) shape.feed(buffer.data(), got);
  const int status = pclose(pipe);
  std::remove(in.c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shape.partial, "") << "stream does not end with a line feed";
  EXPECT_EQ(shape.current, "") << "last record has no empty line";
  EXPECT_EQ(shape.counts, row.counts);
  // Only a prefix is compared, as the first record may carry a very long value; the failure
  // message is cut to 80 characters for the same reason.
  EXPECT_TRUE(shape.first.starts_with(row.first)) << shape.first.substr(0, 80);
  EXPECT_EQ(shape.last, row.last);
}

// Captureless lambdas convert to function pointers, so each text is built only when its test runs.
// Counts follow from the bytes a record takes: 50,000,000 stars make 8,333,333 EMPHASIS of six and
// leave two for the BOLD. In note_lines every two lines give one NOTE, two EMOJI and one NL.
const Row rows[] = {
    {"stars", [] { return std::string(big, '*'); },
     {{"EMPHASIS", 8'333'333}, {"BOLD", 1}, {"NL", 1}}, "TYPE=EMPHASIS\nTEXT=\n", "TYPE=NL\n"},
    {"brackets", [] { return std::string(big, '['); }, {{"URL", 1}, {"NL", 1}},
     "TYPE=URL\nALT=W1tb", "TYPE=NL\n"},
    {"backslashes", [] { return std::string(big, '\\'); }, {{"CHAR", 25'000'000}, {"NL", 1}},
     "TYPE=CHAR\nCHAR=XA==\n", "TYPE=NL\n"},
    {"colons", [] { return std::string(big, ':'); }, {{"EMOJI", 25'000'000}, {"NL", 1}},
     "TYPE=EMOJI\nNAME=\n", "TYPE=NL\n"},
    {"backticks", [] { return std::string(big, '`'); },
     {{"CODEBLOCK", 1}, {"INLINECODE", 25'000'000}, {"NL", 1}},
     "TYPE=CODEBLOCK\nLANGUAGE=cGxhaW4=\nCODE=\n", "TYPE=NL\n"},
    {"underscores", [] { return std::string(big, '_'); }, {{"UNDERLINE", 12'500'000}, {"NL", 1}},
     "TYPE=UNDERLINE\nTEXT=\n", "TYPE=NL\n"},
    {"tildes", [] { return std::string(big, '~'); }, {{"STRIKETHROUGH", 12'500'000}, {"NL", 1}},
     "TYPE=STRIKETHROUGH\nTEXT=\n", "TYPE=NL\n"},
    {"unclosed_spans", [] { return repeat("**a*\n", 1'000'000); },
     {{"BOLD", 1'000'000}, {"NL", 1'000'000}}, "TYPE=BOLD\nTEXT=YSo=\n", "TYPE=NL\n"},
    {"note_lines", [] { return repeat(":::\n", 1'000'000); },
     {{"NOTE", 500'000}, {"EMOJI", 1'000'000}, {"NL", 500'000}}, "TYPE=NOTE\nTEXT=\n",
     "TYPE=NL\n"},
    {"unterminated_code", [] { return repeat("x\n", 5'000'000, "```\n"); },
     {{"CODEBLOCK", 1}, {"INLINECODE", 2}, {"NL", 1}},
     "TYPE=CODEBLOCK\nLANGUAGE=cGxhaW4=\nCODE=eAp4", "TYPE=NL\n"},
    {"unterminated_warning", [] { return repeat("!!! *x*\n", 5'000'000, "!!!\n"); },
     {{"WARNING", 1}, {"CHAR", 3}, {"NL", 1}}, "TYPE=WARNING\nTEXT=ISEhICp4Kgoh", "TYPE=NL\n"},
    {"image_lines", [] { return repeat("![a](b)\n", 1'000'000); },
     {{"IMAGE", 1'000'000}, {"CHAR", 1'000'000}, {"URL", 1'000'000}, {"NL", 1'000'000}},
     "TYPE=IMAGE\nALT=YQ==\nURL=Yg==\n", "TYPE=NL\n"},
    {"four_byte_characters", [] { return repeat("\xF0\x9F\x98\x80", 10'000'000); },
     {{"CHAR", 10'000'000}, {"NL", 1}}, "TYPE=CHAR\nCHAR=8J+YgA==\n", "TYPE=NL\n"},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CliPathological, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
