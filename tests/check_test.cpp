// The writer's checks: which findings each document gives, over which bytes,
// and that every fix they offer, applied, leaves that finding gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vorn/check.hpp>

#include "run_program.hpp"

namespace vorn {
namespace {

std::vector<std::string> found(std::string_view text, const CheckOptions& options = {}) {
  std::vector<std::string> out;
  for (const Finding& f : check(text, options))
    out.push_back(std::string(check_code_name(f.code)) + " " + std::to_string(f.range.begin) + "-" +
                  std::to_string(f.range.end));
  return out;
}

struct Case {
  const char* text;
  std::vector<std::string> findings;
};

TEST(Check, FindsWhatAReaderWouldSeeAmiss) {
  const Case cases[] = {
      // Nothing to say of ordinary chat text.
      {"Note: **bold** and 2 * 3 * 4, snake__case, C:\\path, see https://x.org/a.\n", {}},
      {"```py\nx = 1\n```\n:::\nn\n:::\n", {}},
      // Blocks that take the rest of the document.
      {"a\n```\ncode\n\nmore", {"unclosed-block 2-5"}},
      {":::\nnote", {"unclosed-block 0-3"}},
      {"!!!\r\nwarn\r\n", {"unclosed-block 0-3"}},
      // Openers that show as typed; those that never open are no finding.
      {"a **bold\n", {"unclosed-span 2-4"}},
      {"x `code\n~~a\n__b\n", {"unclosed-span 2-3", "unclosed-span 8-10", "unclosed-span 12-14"}},
      {"# Title *x\n", {"unclosed-span 8-9"}},
      {"a * b, a note*\nsnake__case\n", {}},
      // Addresses the renderer drops, as links, images and videos.
      {"[x](javascript:alert(1))\n", {"dropped-url 0-24"}},
      {"![i](data:text/html,x)\n?[v](file:///etc/passwd)\n", {"dropped-url 0-22", "dropped-url 23-47"}},
      {"[ok](https://x.org)\n![p](data:image/png;base64,AA==)\n", {}},
      // Inline, "![" is a "!" and a link, which does not take data:image.
      {"see ![p](data:image/png;base64,AA==)\n", {"dropped-url 5-36"}},
      // Emoji.
      {":smile: :smil: :nosuchemojiatall:\n", {"unknown-emoji 8-14", "unknown-emoji 15-33"}},
      // Media lines, headers and fences.
      {"![alt](a.png\n", {"unclosed-media 0-12"}},
      {"?[no bracket\n", {"unclosed-media 0-12"}},
      {"# \n##  \n### x\n", {"empty-header 0-2", "empty-header 3-7"}},
      {"```py!\nx\n```\n``` py\ny\n```\n", {"fence-language 0-6", "fence-language 13-19"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.findings) << ::testing::PrintToString(std::string(c.text));
}

TEST(Check, SeveritiesAndMessagesSayWhatTheReaderSees) {
  const std::vector<Finding> f = check("```\nx\n\ny *z :smil:\n");
  ASSERT_EQ(f.size(), 1u);  // the block swallows the rest
  EXPECT_EQ(f[0].severity, Severity::error);
  EXPECT_NE(f[0].message.find("never closes"), std::string::npos) << f[0].message;
  const std::vector<Finding> e = check(":smil: [a](vbscript:x)\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].severity, Severity::warning);
  EXPECT_NE(e[0].message.find(":smile:"), std::string::npos) << e[0].message;
  EXPECT_NE(e[1].message.find("'vbscript:'"), std::string::npos) << e[1].message;
}

// Applies `fix` to `text`.
std::string applied(std::string text, const Fix& fix) {
  return text.replace(fix.range.begin, fix.range.size(), fix.text);
}

TEST(Check, EveryFixRemovesItsFinding) {
  for (const char* text : {"a **bold\n", "x `code", "__b \n", "# T ~~s\n", ":smil: and :thumbsup2:\n",
                           "![alt](a.png\n", "```\ncode\n\nafter\n", ":::\nnote", "!!!\nw\n"}) {
    for (const Finding& f : check(text)) {
      ASSERT_FALSE(f.fixes.empty()) << text << ": " << f.message;
      for (const Fix& fix : f.fixes) {
        const std::string fixed = applied(text, fix);
        for (const Finding& after : check(fixed)) {
          EXPECT_FALSE(after.code == f.code && after.range.begin == f.range.begin)
              << "'" << fix.title << "' left " << check_code_name(f.code) << " in "
              << ::testing::PrintToString(fixed);
        }
      }
    }
  }
}

TEST(Check, IgnoredCodesAreNotReported) {
  CheckOptions options;
  options.ignore(CheckCode::unclosed_span);
  EXPECT_EQ(found("a **b :smil:\n", options), std::vector<std::string>{"unknown-emoji 6-12"});
  for (std::size_t i = 0; i < check_code_count; ++i) {
    const auto code = static_cast<CheckCode>(i);
    EXPECT_EQ(check_code_named(check_code_name(code)), code);
  }
  EXPECT_FALSE(check_code_named("no-such-check").has_value());
}

}  // namespace
}  // namespace vorn

// vorn-render --check, as a CI pipeline runs it.
namespace vorn {
namespace {

using test::run_program;
using test::scratch_path;
using test::write_file;

TEST(CheckTool, PrintsFindingsAsACompilerDoesAndFailsOnWarnings) {
  const std::string doc = scratch_path("doc.vorn");
  write_file(doc, "fine line\n\xC3\xA9 **bold :smil:\n");
  const auto r = run_program({VORN_RENDER_EXE, "--check", doc});
  EXPECT_EQ(r.status, 1);
  // Lines and columns from 1, columns in characters ("é" is one).
  EXPECT_EQ(r.out, doc + ":2:3: warning: '**' shows as typed: nothing closes its bold on this line [unclosed-span]\n" +
                       doc + ":2:10: warning: :smil: is no known emoji: it shows as typed; did you mean :smile:, "
                             ":smiley:, :smile_cat:? [unknown-emoji]\n");
  EXPECT_EQ(r.err, "");
}

TEST(CheckTool, FailOnIgnoreAndJson) {
  const std::string doc = scratch_path("doc.vorn");
  write_file(doc, "# \n*x\n");
  EXPECT_EQ(run_program({VORN_RENDER_EXE, "--check", "--fail-on", "error", doc}).status, 0);
  EXPECT_EQ(run_program({VORN_RENDER_EXE, "--check", "--fail-on", "info", "--ignore", "unclosed-span", doc}).status,
            1);  // the empty header is info
  const auto quiet = run_program({VORN_RENDER_EXE, "--check", "--ignore", "unclosed-span,empty-header", doc});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  const auto json = run_program({VORN_RENDER_EXE, "--check", "--format", "json", "--ignore", "empty-header", doc});
  EXPECT_EQ(json.out, "{\"file\":\"" + doc +
                          "\",\"line\":2,\"column\":1,\"end_line\":2,\"end_column\":2,\"begin\":3,\"end\":4,"
                          "\"severity\":\"warning\",\"code\":\"unclosed-span\",\"message\":\"'*' shows as typed: "
                          "nothing closes its italic on this line\",\"fixes\":[{\"title\":\"escape it\",\"begin\":3,"
                          "\"end\":4,\"text\":\"\\\\*\"},{\"title\":\"close it at the end of the line\",\"begin\":5,"
                          "\"end\":5,\"text\":\"*\"}]}\n");
}

TEST(CheckTool, ManyFilesBadOnesReportedUsageErrors) {
  const std::string good = scratch_path("good.vorn");
  const std::string bad = scratch_path("bad.vorn");
  write_file(good, "all fine\n");
  write_file(bad, "ab\n\xFF");
  const auto r = run_program({VORN_RENDER_EXE, "--check", good, bad, scratch_path("missing.vorn"), good});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(bad + ":2:1: is not valid UTF-8 at byte offset 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.vorn: No such file"), std::string::npos) << r.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--ignore", "unclosed-span"}, {"--check", "--ignore", "nope"},
        {"--check", "--fail-on", "fatal"}, {"--check", "--format", "xml"}, {"--check", "-o", good}}) {
    std::vector<std::string> argv{VORN_RENDER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(run_program(argv).status, 2) << args[0] << " " << args.back();
  }
}

}  // namespace
}  // namespace vorn
