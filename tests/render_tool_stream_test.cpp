// vorn-render reads and renders in pieces: whatever the piece size, files
// and pipes give the rendering of the whole text; from a pipe each line is
// written as soon as it has arrived, and an ill-formed byte stops the output
// there.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include <vorn/render.hpp>

#include "run_program.hpp"

namespace {

// vorn-render with pipes for its standard input, output and error.
class Piped {
 public:
  explicit Piped(std::vector<std::string> args) {
    args.insert(args.begin(), VORN_RENDER_EXE);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Piped() {
    close_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  void write(std::string_view s) {
    while (!s.empty()) {
      const ssize_t n = ::write(in_, s.data(), s.size());
      ASSERT_GT(n, 0);
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Reads standard output until it ends with `wanted` (or a minute has
  // passed: a hang must fail, not block the suite). Returns all of it.
  const std::string& wait_for(std::string_view wanted) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!out_text_.ends_with(wanted) && std::chrono::steady_clock::now() < give_up) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      out_text_.append(buffer, static_cast<std::size_t>(n));
    }
    return out_text_;
  }
  // Closes standard input and waits for the end: the exit status.
  int finish() {
    close_input();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0)
      out_text_.append(buffer, static_cast<std::size_t>(n));
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
      err_text_.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
};

std::vector<std::string> documents() {
  static const std::vector<std::string> pieces = {
      "word ",           "é",       "中",  "😀",    "*",  "**",        "`",       ":tada:",
      "[a](b)",          "\n",      "\n",  "\r\n", "# ", "\n```py\n", "\n:::\n", "\n!!!\n",
      "\n![i](x.png)\n", "\n___\n", "<&>", "\n\n"};
  std::mt19937 rng(99);
  std::vector<std::string> docs = {"", "\xEF\xBB\xBFno final line feed", "```\nopen block"};
  for (int n = 0; n < 12; ++n) {
    std::string doc;
    for (int k = 0; k < 60; ++k) doc += pieces[rng() % pieces.size()];
    docs.push_back(doc);
  }
  return docs;
}

TEST(RenderToolStream, PiecesOfEverySizeGiveTheWholeRendering) {
  const std::string path = vorn::test::scratch_path("pieces.vorn");
  struct Format {
    const char* flag;
    vorn::RenderOptions options;
  };
  std::vector<Format> formats(4);
  formats[0] = {"html", {}};
  formats[1] = {"json", {}};
  formats[1].options.format = vorn::RenderFormat::json;
  formats[1].options.sourcepos = true;
  formats[2] = {"text", {}};
  formats[2].options.format = vorn::RenderFormat::text;
  formats[3] = {"html", {}};
  formats[3].options.standalone = true;
  for (const std::string& doc : documents()) {
    vorn::test::write_file(path, doc);
    for (const Format& f : formats) {
      const std::string expected = vorn::render_to_string(doc, f.options);
      std::vector<std::string> args = {"-t", f.flag};
      if (f.options.sourcepos) args.push_back("--sourcepos");
      if (f.options.standalone) args.push_back("--standalone");
      for (const char* size : {"1", "3", "64", "65536"}) {
        std::vector<std::string> argv = {VORN_RENDER_EXE, "--read-size", size};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(path);
        const auto file = vorn::test::run_program(argv);
        ASSERT_EQ(file.status, 0) << file.err;
        ASSERT_EQ(file.out, expected) << f.flag << " --read-size " << size;
      }
      // Through a pipe, a few bytes at a time.
      std::vector<std::string> piped_args = {"--read-size", "5"};
      piped_args.insert(piped_args.end(), args.begin(), args.end());
      Piped piped(piped_args);
      for (std::size_t at = 0; at < doc.size(); at += 11) piped.write(doc.substr(at, 11));
      ASSERT_EQ(piped.finish(), 0) << piped.err();
      ASSERT_EQ(piped.out(), expected) << f.flag << " through a pipe";
    }
  }
  std::remove(path.c_str());
}

TEST(RenderToolStream, APipeShowsEachLineAsItArrives) {
  Piped html({});
  html.write("# Live\nfirst *line*\nsecond ha");
  html.wait_for("<h1>Live</h1>\n<p>first <em>line</em>");
  html.write("lf\n");
  html.wait_for("<br>\nsecond half");
  html.write("```sh\nls\n");
  html.wait_for("</p>\n<pre><code class=\"language-sh\">ls\n");
  EXPECT_EQ(html.finish(), 0);
  EXPECT_EQ(html.out(), vorn::render_to_string("# Live\nfirst *line*\nsecond half\n```sh\nls\n"));

  Piped text({"-t", "text"});
  text.write("one\ntw");
  EXPECT_EQ(text.wait_for("one\n"), "one\n");
  text.write("o\n");
  text.wait_for("one\ntwo\n");
  EXPECT_EQ(text.finish(), 0);
  EXPECT_EQ(text.out(), "one\ntwo\n");
}

// From a pipe, what arrived before an ill-formed byte is rendered as a text
// that ends there, complete (nothing it opened is left open); the message
// names the byte as for a file.
TEST(RenderToolStream, IllFormedPipeInputStopsTheOutputThere) {
  Piped piped({"--read-size", "1"});
  piped.write("a\nb\n\xC3(\nnever\n");
  EXPECT_EQ(piped.finish(), 1);
  EXPECT_EQ(piped.out(), vorn::render_to_string("a\nb\n"));
  EXPECT_EQ(piped.out(), "<p>a<br>\nb</p>\n");
  EXPECT_EQ(piped.err(), "vorn-render: standard input:3:1: is not valid UTF-8 at byte offset 4\n");

  // The bad sequence begins in one piece and shows itself in the next.
  Piped split({"--read-size", "1", "-t", "text"});
  split.write("x\n\xC3\xA9\xE2\x82(");
  EXPECT_EQ(split.finish(), 1);
  vorn::RenderOptions text;
  text.format = vorn::RenderFormat::text;
  EXPECT_EQ(split.out(), vorn::render_to_string("x\n\xC3\xA9", text));
  EXPECT_EQ(split.err(), "vorn-render: standard input:2:2: is not valid UTF-8 at byte offset 4\n");
}

TEST(RenderToolStream, ReadSizeMustBeAPositiveNumber) {
  for (const char* bad : {"0", "-1", "x", "2147483648", ""}) {
    const auto r = vorn::test::run_program({VORN_RENDER_EXE, "--read-size", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--read-size takes a number"), std::string::npos) << r.err;
  }
}

}  // namespace
