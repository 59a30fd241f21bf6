// The command-line driver end to end: the case files through `vorn` (its
// records decoded back into objects), the exact output format, and every
// way it can fail.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture.hpp"
#include "record_stream.hpp"

namespace vorn {
namespace {

// A path of this process's own: the tests run in parallel.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "/vorn_" + std::to_string(getpid()) + "_" + name;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Runs `vorn` through the shell with `redirect` as its standard input and
// whatever `setup` puts before it.
Outcome run_shell(const std::string& redirect, const std::string& setup = "",
              const std::string& out_target = "") {
  const std::string out = out_target.empty() ? temp_path("out") : out_target;
  const std::string err = temp_path("err");
  const std::string command = setup + " \"" VORN_EXE "\" " + redirect + " > " + out + " 2> " + err;
  const int raw = std::system(("sh -c '" + command + "'").c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (out_target.empty()) r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

Outcome run_vorn(std::string_view input) {
  const std::string in = temp_path("in");
  write_file(in, input);
  return run_shell("< " + in);
}

void expect_cases_through_cli(const std::string& file) {
  for (const auto& c : test::read_cases(test::cases_dir() + "/" + file, true)) {
    const Outcome r = run_vorn(c.input);
    EXPECT_EQ(r.status, 0) << c.where;
    EXPECT_EQ(r.err, "") << c.where;
    std::vector<Vobj> got;
    try {
      got = test::read_records(r.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.where << ": " << e.what();
      continue;
    }
    if (const std::string report = test::mismatch(c, got); !report.empty()) ADD_FAILURE() << report;
  }
}

TEST(Cli, Conformance) { expect_cases_through_cli("conformance.txt"); }
TEST(Cli, Regressions) { expect_cases_through_cli("regressions.txt"); }

TEST(Cli, ExactStreamForAHeader) {
  const Outcome r = run_vorn("# Hi\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "TYPE=HEADER\nLEVEL=1\nTEXT=SGk=\n\n"
            "TYPE=CHAR\nCHAR=Iw==\n\nTYPE=CHAR\nCHAR=IA==\n\n"
            "TYPE=CHAR\nCHAR=SA==\n\nTYPE=CHAR\nCHAR=aQ==\n\n"
            "TYPE=NL\n\n");
}

TEST(Cli, ValuesAreOneLineEach) {
  // Empty value, a value holding line feeds and "=", a level in decimal,
  // and a strikethrough span, which is written like the other spans.
  const Outcome r = run_vorn("## \n:::\na=b\n\n:::\n~~x~~**hi**\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "TYPE=HEADER\nLEVEL=2\nTEXT=\n\n"
            "TYPE=CHAR\nCHAR=Iw==\n\nTYPE=CHAR\nCHAR=Iw==\n\nTYPE=CHAR\nCHAR=IA==\n\nTYPE=NL\n\n"
            "TYPE=NOTE\nTEXT=YT1iCgo=\n\nTYPE=EMOJI\nNAME=\n\nTYPE=EMOJI\nNAME=\n\nTYPE=NL\n\n"
            "TYPE=STRIKETHROUGH\nTEXT=eA==\n\nTYPE=BOLD\nTEXT=aGk=\n\nTYPE=NL\n\n");
}

TEST(Cli, EmptyInputIsAnEmptyDocument) {
  const Outcome r = run_vorn("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Cli, LargeInputPassesWhole) {
  // Crosses the read and write buffers' sizes; no final line feed.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line *" + std::to_string(i) + "*\n";
  text += "end";
  const Outcome r = run_vorn(text);
  ASSERT_EQ(r.status, 0);
  const std::vector<Vobj> got = test::read_records(r.out);
  ASSERT_EQ(got.size(), 100000u * 7 + 4);
  EXPECT_EQ(got[got.size() - 2], (Vobj{VobjType::CHAR, Char{"d"}}));
}

TEST(Cli, RejectsBadInputWithAMessage) {
  struct Row {
    std::string input;
    std::string message;
  };
  using namespace std::string_literals;
  const Row rows[] = {
      {"ab\xFF", "vorn: input is not valid UTF-8 at byte offset 2\n"},
      {"\xC0\xAF", "vorn: input is not valid UTF-8 at byte offset 0\n"},
      {"ok\n\xE2\x82", "vorn: input is not valid UTF-8 at byte offset 3\n"},
      {"a\0b"s, "vorn: input holds a NUL byte at byte offset 1\n"},
      {"\0\xFF"s, "vorn: input holds a NUL byte at byte offset 0\n"},
  };
  for (const Row& row : rows) {
    const Outcome r = run_vorn(row.input);
    EXPECT_EQ(r.status, 1) << test::quote(row.input);
    EXPECT_EQ(r.out, "") << test::quote(row.input);
    EXPECT_EQ(r.err, row.message) << test::quote(row.input);
  }
}

TEST(Cli, ReadErrorIsReported) {
  const Outcome r = run_shell("< /");  // reading a directory fails with EISDIR
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn: cannot read standard input: Is a directory\n");
}

TEST(Cli, WriteErrorIsReported) {
  const std::string in = temp_path("in");
  write_file(in, "# Hi\n");
  const Outcome r = run_shell("< " + in, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn: cannot write standard output: No space left on device\n");
}

TEST(Cli, ArgumentsAreIgnored) {
  const std::string in = temp_path("in");
  write_file(in, "x");
  const Outcome r = run_shell("--help -v < " + in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TYPE=CHAR\nCHAR=eA==\n\nTYPE=NL\n\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORN_NO_ULIMIT
#endif
#endif
#else
#define VORN_NO_ULIMIT
#endif

#ifndef VORN_NO_ULIMIT
TEST(Cli, OutOfMemoryWhileReading) {
  // A sparse file claims 64 GiB: more than the address space allows.
  const std::string in = temp_path("sparse");
  ASSERT_EQ(std::system(("truncate -s 64G " + in).c_str()), 0);
  const Outcome r = run_shell("< " + in, "ulimit -v 1000000;");
  std::remove(in.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn: out of memory reading standard input\n");
}

TEST(Cli, OutOfMemoryWhileParsingWritesNoPartialStream) {
  // 20 MB of text fits; its 20 million records do not.
  const std::string in = temp_path("in");
  write_file(in, std::string(20'000'000, 'x'));
  const Outcome r = run_shell("< " + in, "ulimit -v 400000;");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
}
#endif

}  // namespace
}  // namespace vorn
