// The renderers: the rendering cases through the C++ library, the C library
// and the vorn-render tool; hostile URLs as links, images and videos; the
// tool's errors.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vorn/render.hpp>

#include "html_check.hpp"
#include "render_cases.hpp"
#include "run_program.hpp"
#include "vorn_render.h"

namespace {

using vorn::test::RenderCase;

using vorn::test::options_of;

std::string render_c(const std::string& text, const vorn::RenderOptions& o, int* status) {
  std::string out;
  const vorn_render_options c{static_cast<int>(o.format),
                              o.standalone,
                              o.title.empty() ? nullptr : o.title.data(),
                              o.css.empty() ? nullptr : o.css.data(),
                              o.sourcepos,
                              o.unsafe,
                              o.lang.empty() ? nullptr : o.lang.data(),
                              o.exact,
                              o.links,
                              o.merge_text};
  size_t bad = 0;
  *status = vorn_render(
      text.data(), text.size(), &c,
      [](void* ctx, const char* bytes, size_t size) {
        static_cast<std::string*>(ctx)->append(bytes, size);
        return 0;
      },
      &out, &bad);
  return out;
}

std::vector<std::string> tool_args(const RenderCase& c, const char* format, const std::string& file) {
  std::vector<std::string> args{VORN_RENDER_EXE, "-t", format};
  if (c.standalone) args.push_back("--standalone");
  if (c.sourcepos) args.push_back("--sourcepos");
  if (c.unsafe) args.push_back("--unsafe");
  if (c.exact) args.push_back("--exact");
  if (c.links) args.push_back("--links");
  if (!c.title.empty()) args.insert(args.end(), {"--title", c.title});
  if (!c.css.empty()) args.insert(args.end(), {"--css", c.css});
  if (!c.lang.empty()) args.insert(args.end(), {"--lang", c.lang});
  args.push_back(file);
  return args;
}

// Renders each case in each format it gives output for, by four routes: the C++ string function,
// the well-formed variant, the C library and the tool. All are compared with the same expected
// bytes, so the routes cannot drift apart unnoticed.
TEST(Rendering, CasesThroughEveryInterface) {
  const auto cases = vorn::test::read_render_cases(VORN_CASES_DIR "/rendering.txt");
  const std::string file = vorn::test::scratch_path("case.vorn");
  for (const RenderCase& c : cases) {
    // Only the tool reads this file; the libraries get c.input directly. It is rewritten for each
    // case.
    vorn::test::write_file(file, c.input);
    const std::pair<vorn::RenderFormat, const std::optional<std::string>*> formats[] = {
        {vorn::RenderFormat::html, &c.html},
        {vorn::RenderFormat::json, &c.json},
        {vorn::RenderFormat::text, &c.text}};
    for (const auto& [format, expected] : formats) {
      // Skips formats the case says nothing about. An expected output of (none) is present but
      // empty, so it is still compared.
      if (!*expected) continue;
      const char* name = format == vorn::RenderFormat::html   ? "html"
                         : format == vorn::RenderFormat::json ? "json"
                                                              : "text";
      const vorn::RenderOptions o = options_of(c, format);
      EXPECT_EQ(vorn::render_to_string(c.input, o), **expected) << c.where << " " << c.name << " (" << name << ", C++)";
      std::string vouched;
      // This entry point takes the caller's word that the text is well-formed UTF-8; for such text
      // the output must not differ.
      vorn::render_well_formed(c.input, o, [&vouched](std::string_view s) { vouched.append(s); });
      EXPECT_EQ(vouched, **expected) << c.where << " (" << name << ", well-formed text)";
      int status = -1;
      EXPECT_EQ(render_c(c.input, o, &status), **expected) << c.where << " (" << name << ", C)";
      EXPECT_EQ(status, VORN_RENDER_OK) << c.where;
      const auto run = vorn::test::run_program(tool_args(c, name, file));
      EXPECT_EQ(run.status, 0) << c.where << " (" << name << ", tool) " << run.err;
      EXPECT_EQ(run.out, **expected) << c.where << " (" << name << ", tool)";
      // Checks the expected text itself, so a case that records bad markup fails even when every
      // renderer agrees with it. Whole pages are left out. The second argument is true for output
      // made in safe mode.
      if (format == vorn::RenderFormat::html && !c.standalone) {
        EXPECT_EQ(vorn::test::check_html(**expected, !c.unsafe), "") << c.where;
      }
    }
  }
  std::remove(file.c_str());
}

// URLs that try to run script, reach local files or break out of the
// attribute, and ones that must stay.
struct UrlCase {
  // Placed in the documents raw, control characters and quotes included.
  std::string url;
  bool dropped;        // as a link or video in safe mode
  bool image_dropped;  // as an image in safe mode
};

// The first group varies letter case, puts tabs or returns inside the scheme and control
// characters before it; none of that may hide the scheme. An encoded colon, as in javascript%3Ax,
// ends no scheme, so such a URL stays. The data: URLs at the end are raster images, kept as an
// image but dropped as a link or video, while SVG is dropped as an image too.
const UrlCase url_cases[] = {
    {"javascript:alert(1)", true, true},
    {"JaVaScRiPt:alert(1)", true, true},
    {"java\tscript:alert(1)", true, true},
    {"java\rscript:alert(1)", true, true},
    {"\x01javascript:alert(1)", true, true},
    {" javascript:alert(1)", true, true},
    {"  \x1f\x08jav\tascript:x", true, true},
    {"vbscript:msgbox(1)", true, true},
    {"VBScript:msgbox(1)", true, true},
    {"file:///etc/passwd", true, true},
    {"Data:text/html,<script>alert(1)</script>", true, true},
    {"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", true, true},
    {"data:image/svg+xml,<svg onload=alert(1)>", true, true},
    {"data:image/svg+xml;base64,PHN2Zz4=", true, true},
    {"unknown-scheme:x", true, true},
    {"javascript&#58;x", false, false},
    {"javascript%3Ax", false, false},
    {"x\" onerror=\"alert(1)", false, false},
    {"x' onerror='alert(1)", false, false},
    {"<script>alert(1)</script>", false, false},
    {"https://example.org/a?b=c&d=e#f", false, false},
    {"HTTP://EXAMPLE.ORG", false, false},
    {"mailto:someone@example.org", false, false},
    {"tel:+1-555-0100", false, false},
    {"#fragment", false, false},
    {"//example.org/path", false, false},
    {"relative/path.png", false, false},
    {"data:image/png;base64,iVBORw0KGgo=", true, false},
    {"DATA:image/GIF;base64,R0lGODlh", true, false},
    {"data:image/webp,x", true, false},
};

// The attribute value that `attr` has in `html`, as written.
std::string attribute(const std::string& html, const std::string& attr) {
  // The leading space keeps src from matching inside a longer name such as data-src. The first
  // match in the output counts. An absent attribute gives (missing), which differs from the empty
  // value of a dropped URL.
  const std::string key = " " + attr + "=\"";
  const std::size_t at = html.find(key);
  if (at == std::string::npos) return "(missing)";
  const std::size_t from = at + key.size();
  return html.substr(from, html.find('"', from) - from);
}

// `url` as a display reading link's address: every parenthesis escaped, so
// that the address stands for the whole URL.
std::string as_address(const std::string& url) {
  // Backslashes are escaped too, or one in the URL would be read as an escape of the character
  // after it. javascript:alert(1) becomes javascript:alert\(1\).
  std::string out;
  for (const char c : url) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

TEST(Rendering, HostileUrlsAsLinksImagesAndVideos) {
  for (const UrlCase& c : url_cases) {
    // A ")" ends the URL of an image or video line, and of a link in the
    // exact reading: these URLs are cut there, as written. A link in the
    // display reading holds the whole URL, its parentheses escaped.
    const std::string url = c.url.substr(0, c.url.find(')'));
    for (const bool exact : {false, true}) {
      const std::pair<std::string, const char*> forms[] = {
          {"[<script>alert(1)</script>](" + (exact ? url : as_address(c.url)) + ")", "href"},
          {"![<b>alt</b>\"'](" + url + ")", "src"},
          {"?[alt](" + url + ")", "src"}};
      for (const auto& [doc, attr] : forms) {
        const bool image = doc[0] == '!';
        for (const bool unsafe : {false, true}) {
          vorn::RenderOptions o;
          o.unsafe = unsafe;
          o.exact = exact;
          const std::string html = vorn::render_to_string(doc, o);
          const std::string what = testing::PrintToString(doc) + (unsafe ? " unsafe" : " safe") +
                                   (exact ? " exact" : "");
          EXPECT_EQ(vorn::test::check_html(html, !unsafe), "") << what << "\n" << html;
          const bool dropped = !unsafe && (image ? c.image_dropped : c.dropped);
          const std::string value = attribute(html, attr);
          if (dropped) {
            EXPECT_EQ(value, "(missing)") << what;  // inert: no attribute at all
          } else {
            EXPECT_NE(value, "") << what;
            EXPECT_EQ(value.find_first_of(" \t\r\n\"'<>\x01"), std::string::npos)
                << what << ": " << value;
          }
          // Nothing from the document runs: no element but the renderer's own.
          EXPECT_EQ(html.find("<script"), std::string::npos) << what;
          EXPECT_EQ(html.find("<b>"), std::string::npos) << what;
        }
      }
    }
  }
}

// Two layers meet in a URL: percent-encoding for the URL, then entities for the attribute. A space
// becomes %20, while & and ' are legal in a URL and become entities. The %41 in the input stays as
// it is, neither decoded to A nor encoded again to %2541. Characters outside ASCII are encoded
// byte by byte, so C3 A9 gives %C3%A9.
TEST(Rendering, UrlsArePercentEncodedAndEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"[a](x y)", "x%20y"},
      {"[a](a&b'c)", "a&amp;b&#39;c"},
      {"[a](%41\"<>[]\\^`{|})", "%41%22%3C%3E[]%5C%5E%60%7B%7C%7D"},
      {"[a](\xC3\xA9)", "%C3%A9"},
      {"[a](-_.~!*,;:@=+$/?#)", "-_.~!*,;:@=+$/?#"},
  };
  for (const auto& [doc, value] : cases) {
    EXPECT_EQ(attribute(vorn::render_to_string(doc), "href"), value) << doc;
  }
}

// Every number of "begin", "end" or data-sourcepos in `out`, in order.
std::vector<std::size_t> positions_in(const std::string& out) {
  // Group 1 holds a JSON position, groups 2 and 3 the two ends of an HTML range, so a match yields
  // one number or two. The raw string needs its own delimiter because the pattern contains a
  // parenthesis followed by a quote.
  static const std::regex number(R"re("(?:begin|end)":(\d+)|data-sourcepos="(\d+)-(\d+)")re");
  std::vector<std::size_t> found;
  for (auto m = std::sregex_iterator(out.begin(), out.end(), number); m != std::sregex_iterator();
       ++m) {
    // Groups of the alternative that did not match are unset and must be skipped, as stoul throws
    // on an empty string.
    for (std::size_t g = 1; g <= 3; ++g) {
      if ((*m)[g].matched) found.push_back(std::stoul((*m)[g].str()));
    }
  }
  return found;
}

// Positions in UTF-16 code units or code points are the byte offsets,
// counted again in those units: through both formats, on documents with
// characters of every UTF-8 width.
TEST(Rendering, PositionsCountTheCallersUnit) {
  // Characters of one to four bytes mixed with markup, so that positions fall before, inside and
  // after wide characters.
  const char* pieces[] = {"a",
                          "*",
                          "**b**",
                          "# ",
                          "\n",
                          "\r\n",
                          "\xC3\xA9",
                          "\xE4\xB8\xAD",
                          "\xF0\x9F\x98\x80",
                          "[l](\xF0\x9F\x98\x80)",
                          "```\n",
                          ":::\n",
                          "___\n",
                          " "};
  std::uint32_t seed = 18;
  // The comma operator updates the seed first, then returns its upper bits. The fixed start value
  // makes a failure repeatable.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int n = 0; n < 300; ++n) {
    std::string doc;
    // Zero to 39 pieces, so an empty document can come up as well.
    for (int k = static_cast<int>(next() % 40); k > 0; --k)
      doc += pieces[next() % std::size(pieces)];
    for (const auto format : {vorn::RenderFormat::json, vorn::RenderFormat::html}) {
      // Built anew for each format, so the first rendering uses the default unit, bytes, as the
      // reference for the other two.
      vorn::RenderOptions o;
      o.format = format;
      o.sourcepos = true;
      const std::vector<std::size_t> bytes = positions_in(vorn::render_to_string(doc, o));
      if (format == vorn::RenderFormat::json) {
        // Guards the comparison below: if the pattern stopped matching the JSON, two empty lists
        // would compare equal. Only an empty document has no positions there.
        ASSERT_EQ(bytes.empty(), doc.empty());
      }
      for (const auto unit : {vorn::PositionUnit::utf16, vorn::PositionUnit::code_points}) {
        o.positions = unit;
        std::vector<std::size_t> expected;
        for (const std::size_t b : bytes) {
          std::size_t index = 0;
          for (std::size_t i = 0; i < b; ++i) {
            const auto c = static_cast<unsigned char>(doc[i]);
            // Continuation bytes add nothing. Any other byte starts a character and adds 1, or 2
            // in UTF-16 when it is F0 or above, since that character takes a surrogate pair. For
            // a, C3 A9, F0 9F 98 80 and b = 7 this gives 4 in UTF-16 and 3 in code points.
            if ((c & 0xC0) != 0x80) index += unit == vorn::PositionUnit::utf16 && c >= 0xF0 ? 2 : 1;
          }
          expected.push_back(index);
        }
        EXPECT_EQ(positions_in(vorn::render_to_string(doc, o)), expected)
            << testing::PrintToString(doc);
      }
    }
  }
}

// merge_text: each line's runs of CHAR objects as one TEXT object, its text
// their characters and its range from the first one's begin to the last
// one's end; every other object as it was.
TEST(Rendering, MergeTextJoinsEachRunOfCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ab *c* d\\*e\n",
       "{\"type\":\"TEXT\",\"text\":\"ab \",\"begin\":0,\"end\":3}\n"
       "{\"type\":\"ITALIC\",\"text\":\"c\",\"begin\":3,\"end\":6}\n"
       "{\"type\":\"TEXT\",\"text\":\" d*e\",\"begin\":6,\"end\":11}\n"
       "{\"type\":\"NL\",\"begin\":11,\"end\":12}\n"},
      {"# T\xC3\xA9\n\"q\"",
       "{\"type\":\"HEADER\",\"level\":1,\"text\":\"T\xC3\xA9\",\"begin\":0,\"end\":5}\n"
       "{\"type\":\"TEXT\",\"text\":\"T\xC3\xA9\",\"begin\":2,\"end\":5}\n"
       "{\"type\":\"NL\",\"begin\":5,\"end\":6}\n"
       "{\"type\":\"TEXT\",\"text\":\"\\\"q\\\"\",\"begin\":6,\"end\":9}\n"
       "{\"type\":\"NL\",\"begin\":9,\"end\":9}\n"},
      {"```\ncode\n```\n", "{\"type\":\"CODEBLOCK\",\"language\":\"\",\"code\":\"code\\n\",\"begin\":0,\"end\":12}\n"
                            "{\"type\":\"NL\",\"begin\":3,\"end\":4}\n"},
  };
  for (const Case& c : cases) {
    vorn::RenderOptions o;
    o.format = vorn::RenderFormat::json;
    o.sourcepos = true;
    o.merge_text = true;
    EXPECT_EQ(vorn::render_to_string(c.in, o), c.out) << c.in;
    int status = -1;
    EXPECT_EQ(render_c(c.in, o, &status), c.out) << c.in << " (C)";
    EXPECT_EQ(status, VORN_RENDER_OK);
  }
  // On every case document: the TEXT objects are the CHAR runs, joined.
  for (const auto& rc : vorn::test::read_render_cases(VORN_CASES_DIR "/rendering.txt")) {
    vorn::RenderOptions o;
    o.format = vorn::RenderFormat::json;
    const std::string chars = vorn::render_to_string(rc.input, o);
    o.merge_text = true;
    std::string joined;
    std::string run;
    std::size_t from = 0;
    for (std::size_t nl = chars.find('\n'); nl != std::string::npos; from = nl + 1, nl = chars.find('\n', from)) {
      const std::string_view line(chars.data() + from, nl - from);
      constexpr std::string_view head = "{\"type\":\"CHAR\",\"char\":\"";
      if (line.substr(0, head.size()) == head) {
        run.append(line.substr(head.size(), line.size() - head.size() - 2));
        continue;
      }
      if (!run.empty()) joined += "{\"type\":\"TEXT\",\"text\":\"" + run + "\"}\n";
      run.clear();
      joined.append(line).append("\n");
    }
    EXPECT_EQ(vorn::render_to_string(rc.input, o), joined) << rc.input;
  }
}

// The page's language tag: written as given when well-formed, refused by
// every interface otherwise, before anything is written.
TEST(Rendering, LanguageTagIsCheckedEverywhere) {
  const char* good[] = {"en",        "pt-BR",     "zh-Hant-TW", "de-CH-1996",
                        "x-klingon", "sgn-BE-FR", "EN-gb"};
  const char* bad[] = {"",      "e", "en-", "-en",           "en--us",
                       "en_US", "x", "123", "en-toolongsub", "en\" onload=\"x",
                       "é",     "i-"};
  for (const char* tag : good) EXPECT_TRUE(vorn::valid_language_tag(tag)) << tag;
  for (const char* tag : bad) EXPECT_FALSE(vorn::valid_language_tag(tag)) << tag;

  vorn::RenderOptions o;
  o.standalone = true;
  o.lang = "en\" onload=\"x";
  vorn::RenderResult result;
  EXPECT_EQ(vorn::render_to_string("# x", o, &result), "");
  EXPECT_EQ(result.status, vorn::RenderStatus::invalid_lang);
  const vorn_render_options c{VORN_RENDER_HTML, 1, nullptr, nullptr, 0, 0, "en us", 0, 0, 0};
  int calls = 0;
  EXPECT_EQ(vorn_render(
                "x", 1, &c, [](void* n, const char*, size_t) { return ++*static_cast<int*>(n), 0; },
                &calls, nullptr),
            VORN_RENDER_BAD_ARGUMENT);
  EXPECT_EQ(calls, 0);
  const auto r = vorn::test::run_program({VORN_RENDER_EXE, "--standalone", "--lang", "en us"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("'en us' is not a language tag"), std::string::npos) << r.err;
}

// --- The tool's errors ------------------------------------------------------

TEST(RenderTool, IllFormedFileAmongOthersIsRenderedUpToItsFault) {
  const std::string good1 = vorn::test::scratch_path("good1.vorn");
  const std::string bad = vorn::test::scratch_path("bad.vorn");
  const std::string nul = vorn::test::scratch_path("nul.vorn");
  const std::string good2 = vorn::test::scratch_path("good2.vorn");
  vorn::test::write_file(good1, "*one*\n");
  vorn::test::write_file(bad, "ok\n\xC3(\n");
  vorn::test::write_file(nul, std::string("ab\0c", 4));
  vorn::test::write_file(good2, "two\n");
  const auto r = vorn::test::run_program({VORN_RENDER_EXE, good1, bad, nul, good2});
  EXPECT_EQ(r.status, 1);
  // Each bad file's text before its fault, rendered complete; nothing after it.
  EXPECT_EQ(r.out, "<p><em>one</em></p>\n" + vorn::render_to_string("ok\n") + vorn::render_to_string("ab") +
                       "<p>two</p>\n");
  EXPECT_EQ(r.err, "vorn-render: " + bad + ":2:1: is not valid UTF-8 at byte offset 3\n" +
                       "vorn-render: " + nul + ":1:3: holds a NUL byte at byte offset 2\n");
  for (const auto& f : {good1, bad, nul, good2}) std::remove(f.c_str());
}

TEST(RenderTool, PositionOfIllFormedInputCountsLinesAndCharacters) {
  // The column counts characters of every width, not bytes.
  const std::string bad = vorn::test::scratch_path("wide.vorn");
  // The first line takes 7 bytes, with CR LF as one line end. The characters of 2, 3 and 4 bytes
  // and the four ASCII ones after them reach offset 20. They are 7 characters, so the cut one is
  // in column 8.
  vorn::test::write_file(bad, "first\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x84 *x*\xE2\x82\n");
  const auto r = vorn::test::run_program({VORN_RENDER_EXE, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn-render: " + bad + ":2:8: is not valid UTF-8 at byte offset 20\n");
  std::remove(bad.c_str());
}

// -o: the file is replaced only by a run that succeeded whole, and never
// when it is also an input; until then it stays byte for byte as it was.
TEST(RenderTool, OutputFileIsNeverHarmedByAFailedRun) {
  const std::string doc = vorn::test::scratch_path("keep-doc.vorn");
  const std::string bad = vorn::test::scratch_path("keep-bad.vorn");
  const std::string out = vorn::test::scratch_path("keep.html");
  const std::string old = "<p>the old output</p>\n";
  vorn::test::write_file(doc, "*new*\n");
  vorn::test::write_file(bad, "\xFF\n");
  // Status 1 means that the run failed on its way, status 2 that it was refused from the start. In
  // the second entry the good document comes first, so output already rendered must not reach the
  // file either.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } failures[] = {
      {{VORN_RENDER_EXE, "-o", out, "/nonexistent.vorn"}, 1, "/nonexistent.vorn: No such file"},
      {{VORN_RENDER_EXE, "-o", out, doc, bad}, 1, ": left as it was"},
      {{VORN_RENDER_EXE, "-o", out, out}, 2, ": is also an input"},
      {{VORN_RENDER_EXE, "-o", out, doc, "-"}, 2, "is also an input (standard input)"},
  };
  for (const auto& f : failures) {
    // Written again for each entry, so that one which damages the file does not affect the next.
    vorn::test::write_file(out, old);
    // Because of this redirection, the - in the last entry names the same file as -o.
    const auto r = vorn::test::run_program(f.args, out);  // standard input: the output file
    EXPECT_EQ(r.status, f.status) << f.args.back();
    EXPECT_NE(r.err.find(f.err), std::string::npos) << f.args.back() << ": " << r.err;
    EXPECT_EQ(vorn::test::read_file(out), old) << f.args.back();
  }
  // A document rendered over itself is refused before it is touched.
  const auto self = vorn::test::run_program({VORN_RENDER_EXE, doc, "-o", doc});
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(vorn::test::read_file(doc), "*new*\n");
  // A run that succeeds replaces the file, keeping its permissions, and
  // leaves nothing else behind in the directory.
  vorn::test::write_file(out, old);
  ::chmod(out.c_str(), 0640);
  // The mode 0640 set just before differs from the 0600 of a file made by mkstemp and from the
  // usual 0644 of a new one, so only carrying the old mode over can give it.
  const auto ok = vorn::test::run_program({VORN_RENDER_EXE, "-o", out, doc});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(vorn::test::read_file(out), "<p><em>new</em></p>\n");
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Looks through the directory of the output file, everything before its last slash, for names
  // with the marker of a leftover.
  for (const auto& entry : std::filesystem::directory_iterator(out.substr(0, out.rfind('/')))) {
    EXPECT_EQ(entry.path().string().find(".vorn-render-"), std::string::npos) << entry.path();
  }
  for (const auto& f : {doc, bad, out}) std::remove(f.c_str());
}

// A file that cannot be opened does not end the run: the next one is rendered, and the failure
// shows in the message and in status 1.
TEST(RenderTool, MissingFileIsReportedAndTheRestRendered) {
  const std::string good = vorn::test::scratch_path("good.vorn");
  vorn::test::write_file(good, "x\n");
  const auto r = vorn::test::run_program({VORN_RENDER_EXE, "-t", "text", "/nonexistent/doc.vorn", good});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x\n");
  EXPECT_EQ(r.err, "vorn-render: /nonexistent/doc.vorn: No such file or directory\n");
  std::remove(good.c_str());
}

TEST(RenderTool, WriteErrorIsReported) {
  const std::string doc = vorn::test::scratch_path("doc.vorn");
  vorn::test::write_file(doc, "x\n");
  // Every write to /dev/full fails for lack of space, so this needs a system that has it, such as
  // Linux. The failure is tried on standard output and through -o, and the message must name the
  // one concerned.
  const auto r = vorn::test::run_program({VORN_RENDER_EXE, doc}, "/dev/null", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn-render: standard output: No space left on device\n");
  const auto o = vorn::test::run_program({VORN_RENDER_EXE, "-o", "/dev/full", doc});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vorn-render: /dev/full: No space left on device\n");
  std::remove(doc.c_str());
}

TEST(RenderTool, UsageErrorsGiveTheUsageAndStatus2) {
  const std::vector<std::vector<std::string>> calls = {
      {VORN_RENDER_EXE, "-t", "pdf"}, {VORN_RENDER_EXE, "--bogus"}, {VORN_RENDER_EXE, "-t"},
      {VORN_RENDER_EXE, "-x"}, {VORN_RENDER_EXE, "--merge-text"}};
  for (const auto& args : calls) {
    const auto r = vorn::test::run_program(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_NE(r.err.find("usage: vorn-render"), std::string::npos) << args[1] << ": " << r.err;
  }
}

TEST(RenderTool, StandardInputOutputFileHelpAndVersion) {
  const std::string in = vorn::test::scratch_path("in.vorn");
  const std::string out = vorn::test::scratch_path("out.html");
  vorn::test::write_file(in, "# Hi\n");
  // The - reads standard input, here the file in. With -o the output goes to the file and standard
  // output stays empty.
  auto r = vorn::test::run_program({VORN_RENDER_EXE, "-o", out, "-"}, in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(vorn::test::read_file(out), "<h1>Hi</h1>\n");
  r = vorn::test::run_program({VORN_RENDER_EXE, "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--sourcepos"), std::string::npos);
  r = vorn::test::run_program({VORN_RENDER_EXE, "--version"});
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // without fixing the version.
  EXPECT_EQ(r.out.rfind("vorn-render ", 0), 0u);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(RenderLibrary, RefusesIllFormedInputAndStopsOnWriteError) {
  vorn::RenderResult result;
  EXPECT_EQ(vorn::render_to_string("ok\xFF", {}, &result), "");
  EXPECT_EQ(result.status, vorn::RenderStatus::invalid_input);
  EXPECT_EQ(result.invalid_at, 2u);

  // A text vouched for as well-formed is still looked at for NUL bytes, and
  // the language tag comes first.
  auto drop = [](std::string_view) {};
  result = vorn::render_well_formed(std::string_view("ab\0c\0", 5), {}, drop);
  EXPECT_EQ(result.status, vorn::RenderStatus::invalid_input);
  EXPECT_EQ(result.invalid_at, 2u);
  vorn::RenderOptions bad_lang;
  bad_lang.lang = "en us";
  EXPECT_EQ(vorn::render_well_formed(std::string_view("a\0", 2), bad_lang, drop).status,
            vorn::RenderStatus::invalid_lang);
  EXPECT_EQ(vorn::render_well_formed("", {}, drop).status, vorn::RenderStatus::ok);

  int calls = 0;
  const std::string big(100000, 'x');
  const vorn::RenderResult r = vorn::render(big, {}, [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(r.status, vorn::RenderStatus::write_failed);
  EXPECT_EQ(calls, 2);  // nothing after the failed write

  size_t at = 0;
  auto never = [](void*, const char*, size_t) { return 0; };
  EXPECT_EQ(vorn_render("a\0b", 3, nullptr, never, nullptr, &at), VORN_RENDER_INVALID_INPUT);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(vorn_render(nullptr, 0, nullptr, never, nullptr, nullptr), VORN_RENDER_OK);
  EXPECT_EQ(vorn_render(nullptr, 1, nullptr, never, nullptr, nullptr), VORN_RENDER_BAD_ARGUMENT);
  EXPECT_EQ(vorn_render("a", 1, nullptr, nullptr, nullptr, nullptr), VORN_RENDER_BAD_ARGUMENT);
  vorn_render_options bad_format{7, 0, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0};
  EXPECT_EQ(vorn_render("a", 1, &bad_format, never, nullptr, nullptr), VORN_RENDER_BAD_ARGUMENT);
  EXPECT_STREQ(vorn_render_version(), VORN_RENDER_VERSION_STRING);
}

}  // namespace
