// The stream renderer against the renderer of whole texts: after every
// piece, what the sink holds and the tail are the rendering of the text so
// far; at the end the sink holds the rendering of the whole text. Checked
// on the rendering and conformance cases and on random documents, cut at
// every byte and at random places, in every format and reading.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "plain_line.hpp"
#include "quoted.hpp"
#include "render_cases.hpp"

namespace {

using vorn::PositionUnit;
using vorn::RenderFormat;
using vorn::RenderOptions;
using vorn::RenderStatus;

// Quotes `s` for a failure message, escapes visible.
std::string quote(std::string_view s) {
  std::string q = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n')
      q += "\\n";
    else if (c == '\r')
      q += "\\r";
    else if (c == '"' || c == '\\')
      (q += '\\') += c;
    else if (b < 0x20)
      q += "\\x" + std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
    else
      q += c;
  }
  return q + "\"";
}

// The inputs of the conformance cases: their `in:` lines, joined.
std::vector<std::string> conformance_inputs() {
  const std::string path = VORN_CASES_DIR "/conformance.txt";
  std::ifstream file(path);
  std::vector<std::string> inputs;
  std::string line;
  bool in_case = false;
  for (int n = 1; std::getline(file, line); ++n) {
    if (line.starts_with("case:")) {
      in_case = false;
    } else if (line.starts_with("in:")) {
      if (!in_case) inputs.emplace_back();
      in_case = true;
      std::size_t i = line.find('"');
      inputs.back() += vorn::test::unquote(line, i, path + ":" + std::to_string(n));
    }
  }
  return inputs;
}

struct Variant {
  const char* name;
  RenderOptions options;
};

RenderOptions make(RenderFormat format, std::function<void(RenderOptions&)> set = {}) {
  RenderOptions o;
  o.format = format;
  if (set) set(o);
  return o;
}

const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {"html", make(RenderFormat::html)},
      {"html exact", make(RenderFormat::html, [](auto& o) { o.exact = true; })},
      {"html unsafe", make(RenderFormat::html, [](auto& o) { o.unsafe = true; })},
      {"html sourcepos", make(RenderFormat::html, [](auto& o) { o.sourcepos = true; })},
      {"html sourcepos exact utf16", make(RenderFormat::html,
                                          [](auto& o) {
                                            o.sourcepos = o.exact = true;
                                            o.positions = PositionUnit::utf16;
                                          })},
      {"html standalone", make(RenderFormat::html, [](auto& o) { o.standalone = true; })},
      {"html standalone exact sourcepos",
       make(RenderFormat::html, [](auto& o) { o.standalone = o.exact = o.sourcepos = true; })},
      {"html standalone title", make(RenderFormat::html,
                                     [](auto& o) {
                                       o.standalone = true;
                                       o.title = "A <title>";
                                       o.css = "s.css";
                                       o.lang = "pt-BR";
                                     })},
      {"json", make(RenderFormat::json)},
      {"json exact", make(RenderFormat::json, [](auto& o) { o.exact = true; })},
      {"json sourcepos", make(RenderFormat::json, [](auto& o) { o.sourcepos = true; })},
      {"json sourcepos exact code points", make(RenderFormat::json,
                                                [](auto& o) {
                                                  o.sourcepos = o.exact = true;
                                                  o.positions = PositionUnit::code_points;
                                                })},
      {"json sourcepos utf16", make(RenderFormat::json,
                                    [](auto& o) {
                                      o.sourcepos = true;
                                      o.positions = PositionUnit::utf16;
                                    })},
      {"json merge_text", make(RenderFormat::json, [](auto& o) { o.merge_text = true; })},
      {"json merge_text sourcepos utf16 exact", make(RenderFormat::json,
                                                     [](auto& o) {
                                                       o.merge_text = o.sourcepos = o.exact = true;
                                                       o.positions = PositionUnit::utf16;
                                                     })},
      {"json merge_text sourcepos", make(RenderFormat::json, [](auto& o) { o.merge_text = o.sourcepos = true; })},
      {"text", make(RenderFormat::text)},
      {"text exact", make(RenderFormat::text, [](auto& o) { o.exact = true; })},
  };
  return all;
}

// The longest prefix of the first `n` bytes of `doc` (well-formed) that
// ends on a whole character.
std::string_view whole_prefix(std::string_view doc, std::size_t n) {
  while (n < doc.size() && (static_cast<unsigned char>(doc[n]) & 0xC0) == 0x80) --n;
  return doc.substr(0, n);
}

// Streams `doc` in pieces of the sizes `next()` gives; empty when the
// guarantee holds, else what broke it.
std::string stream_failure(std::string_view doc, const RenderOptions& options,
                           const std::function<std::size_t()>& next) {
  std::string committed;
  vorn::RenderStream stream(options, [&committed](std::string_view s) { committed.append(s); });
  const std::string whole = vorn::render_to_string(doc, options);
  std::size_t at = 0;
  while (at < doc.size()) {
    const std::size_t n = std::min(std::max<std::size_t>(next(), 1), doc.size() - at);
    const std::size_t before = committed.size();
    const vorn::RenderResult r = stream.push(doc.substr(at, n));
    at += n;
    const std::string where = "after " + std::to_string(at) + " bytes: ";
    if (r.status != RenderStatus::ok) return where + "push failed";
    if (committed.compare(0, before, committed, 0, before) != 0 || !whole.starts_with(committed)) {
      return where + "committed output is not a prefix of the whole rendering:\n" + committed;
    }
    const std::string expected = vorn::render_to_string(whole_prefix(doc, at), options);
    const std::string got = committed + std::string(stream.tail());
    if (got != expected) {
      return where + "committed + tail differs\n  got:      " + quote(got) +
             "\n  expected: " + quote(expected) + "\n  committed: " + quote(committed);
    }
  }
  if (stream.finish().status != RenderStatus::ok) return "finish failed";
  if (committed != whole) {
    return "final output differs\n  got:      " + quote(committed) +
           "\n  expected: " + quote(whole);
  }
  return {};
}

std::function<std::size_t()> one_byte() {
  return [] { return std::size_t{1}; };
}

std::function<std::size_t()> random_cuts(std::uint32_t seed, std::size_t most) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng, most] { return std::uniform_int_distribution<std::size_t>(1, most)(*rng); };
}

// Documents made of every construct and inline marker, CR LF and bare CR,
// characters of every width, a byte-order mark, long lines and blocks left
// open at the end.
std::vector<std::string> random_documents(int count, std::uint32_t seed) {
  static const std::string long_word(90, 'z');
  static const std::vector<std::string_view> pieces = {"a",
                                                       "word ",
                                                       " ",
                                                       "é",
                                                       "中",
                                                       "😀",
                                                       "\xEF\xBB\xBF",
                                                       "*",
                                                       "**",
                                                       "***",
                                                       "_",
                                                       "__",
                                                       "~~",
                                                       "`",
                                                       ":",
                                                       ":smile:",
                                                       ":tada",
                                                       "[",
                                                       "]",
                                                       "](",
                                                       "(",
                                                       ")",
                                                       "\\",
                                                       "[a](b)",
                                                       "[x](http://e.org/(p))",
                                                       "\n",
                                                       "\n",
                                                       "\n",
                                                       "\r\n",
                                                       "\r",
                                                       "\n\n",
                                                       "# ",
                                                       "## H ",
                                                       "\n# t\n",
                                                       "\n![alt](img.png)\n",
                                                       "\n?[v](m.mp4)\n",
                                                       "\n___\n",
                                                       "\n```\n",
                                                       "\n```py\n",
                                                       "\n```\r\n",
                                                       "\n:::\n",
                                                       "\n!!!\n",
                                                       "\n:::\r\n",
                                                       "```",
                                                       ":::",
                                                       "!!!",
                                                       "javascript:x",
                                                       "<&\"'>",
                                                       " www.a.b",
                                                       " https://x.org/",
                                                       "HTTP://",
                                                       "www.",
                                                       "? ",
                                                       "\\a",
                                                       " * ",
                                                       "2*3",
                                                       long_word};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::vector<std::string> docs;
  for (int n = 0; n < count; ++n) {
    std::string doc;
    for (int k = std::uniform_int_distribution<int>(0, 40)(rng); k > 0; --k)
      doc += pieces[pick(rng)];
    docs.push_back(std::move(doc));
  }
  return docs;
}

TEST(RenderStream, RenderingCasesOneByteAtATime) {
  for (const auto& c : vorn::test::read_render_cases(VORN_CASES_DIR "/rendering.txt")) {
    for (const RenderFormat format : {RenderFormat::html, RenderFormat::json, RenderFormat::text}) {
      const std::string failure = stream_failure(c.input, vorn::test::options_of(c, format), one_byte());
      ASSERT_EQ(failure, "") << c.where << " " << c.name;
    }
  }
}

TEST(RenderStream, ConformanceCasesInEveryVariant) {
  const std::vector<std::string> inputs = conformance_inputs();
  ASSERT_GT(inputs.size(), 50u);
  for (const std::string& input : inputs) {
    if (vorn::find_invalid(input) != std::string_view::npos) continue;
    for (const Variant& v : variants()) {
      ASSERT_EQ(stream_failure(input, v.options, one_byte()), "") << v.name << "\n" << quote(input);
    }
  }
}

TEST(RenderStream, RandomDocumentsCutEverywhere) {
  const std::vector<std::string> docs = random_documents(400, 2026);
  for (const Variant& v : variants()) {
    std::uint32_t seed = 1;
    for (const std::string& doc : docs) {
      ASSERT_EQ(stream_failure(doc, v.options, one_byte()), "") << v.name << "\n" << quote(doc);
      ASSERT_EQ(stream_failure(doc, v.options, random_cuts(seed++, 9)), "") << v.name << "\n"
                                                                            << quote(doc);
      ASSERT_EQ(stream_failure(doc, v.options, random_cuts(seed++, 200)), "") << v.name << "\n"
                                                                              << quote(doc);
    }
  }
}

// While a line grows, the front of it that is final is rendered once and
// kept. Each of these lines changes what an early byte is, or whether the
// line is a plain one at all, only many bytes later.
TEST(RenderStream, LateBytesDecideEarlierOnes) {
  const std::vector<std::string> lines = {
      "some words first, then :a_long_emoji_name_that_closes_late: and more words",
      "a colon before name characters: word:another_word_that_runs_on and a colon:",
      "see [a bracket that waits long for its link](https://example.org/a (b) c) and on",
      "see [a bracket][that is no link] and (then) a [late](one) at the end",
      "an open *span that runs on for a while before it closes* and plain text after",
      "escapes \\* \\[ \\: then ~single tildes~ and __underscores__ and `code` too",
      "ends on markers that a next byte may complete _ ~ * ` \\ : [",
      "#### four marks are no header, and ### after them neither",
      "### a header, whose line is a construct's from its fourth byte on",
      "![an image line whose alt runs on](x) with words after it",
      "a star *that waits for its closer long after it opened, and here it is*",
      "a snake__case__name and then __a late one, under a word__x but not here__",
      "see https://example.org/a_(b) and (www.example.org/x). and http://e.org?!",
      "a path C:\\dir\\file and an escape \\* then *no close",
      // An opener that opens nothing is one token, never cut: from inside it
      // the scan would read "__" anew.
      "words___!!re__l=> and more, then x*** and y~~~ at the end",
  };
  for (const Variant& v : variants()) {
    for (const std::string& line : lines) {
      for (const std::string& doc : {line, line + "\n" + line, "# head\n" + line + "\r\n"}) {
        ASSERT_EQ(stream_failure(doc, v.options, one_byte()), "") << v.name << "\n" << quote(doc);
      }
    }
  }
}

// A finished line without markup is handed to the renderer without a scan,
// once a check sixteen bytes at a time has found no marker in it. A marker
// at any place of a line, in or across those sixteen bytes, at its end or
// before a CR LF, still makes the line's markup.
TEST(RenderStream, AMarkerAnywhereInALineIsSeen) {
  const std::vector<std::string> markups = {"*a*",    "~~a~~",  "__a__", "`a`",   ":tada:",
                                            "[a](b)", "\\*",    " www.a", " http://a"};
  std::vector<RenderOptions> options = {make(RenderFormat::html), make(RenderFormat::text)};
  for (const std::string& markup : markups) {
    for (std::size_t at = 0; at <= 40; ++at) {
      // Letters and two-byte characters before it, so that it falls on
      // every byte of a chunk.
      std::string before;
      while (before.size() + 2 <= at) before += before.size() % 3 == 2 ? "é" : "w";
      before.resize(at, 'w');
      for (const char* end : {"\n", "\r\n", " tail\n"}) {
        const std::string doc = "first line\n" + before + markup + end + "last line\n";
        for (const RenderOptions& o : options) {
          ASSERT_EQ(stream_failure(doc, o, random_cuts(static_cast<std::uint32_t>(at), 6)), "")
              << quote(doc);
        }
      }
    }
  }
}

// The check sixteen bytes at a time, where this machine has it, agrees with
// the one a byte at a time (which machines without vectors run): every
// byte value at every place of lines of 0 to 40 bytes, the bytes past the
// line markers that must not count.
TEST(RenderStream, PlainLineCheckAgreesWithItsBytewiseForm) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at < std::max<std::size_t>(size, 1); ++at) {
      for (int b = 1; b < 256; ++b) {
        std::string line(size, 'w');
        if (size != 0) line[at] = static_cast<char>(b);
        line.append(16, '*');  // read past the line, never counted
        const std::string_view text(line.data(), size);
        std::size_t vector_chars = 0;
        std::size_t byte_chars = 0;
        const bool vector = vorn::render_detail::is_plain_line(text, vector_chars);
        const bool bytewise = vorn::render_detail::is_plain_line_bytewise(text, byte_chars);
        ASSERT_EQ(vector, bytewise) << quote(text);
        if (vector) {
          ASSERT_EQ(vector_chars, byte_chars) << quote(text);
        }
        // The display reading's check also finds "www." (the w's around
        // each byte make one wherever the byte is a dot after a blank).
        if (at >= 4 && b == '.') line[at - 4] = ' ';
        const bool vector_display =
            vorn::render_detail::is_plain_line<vorn::Reading::display>(text, vector_chars);
        ASSERT_EQ(vector_display,
                  vorn::render_detail::is_plain_line_bytewise<vorn::Reading::display>(text, byte_chars))
            << quote(text);
        if (b == '.' && at >= 4 && at + 1 < size) {
          ASSERT_FALSE(vector_display) << quote(text);
        }
      }
    }
  }
}

// One push with the whole text, and pieces larger than the renderer's
// buffer: long blocks and lines pass through in bulk.
TEST(RenderStream, LargePieces) {
  std::string doc = "# Big\n```c\n";
  for (int i = 0; i < 3000; ++i) doc += "int x" + std::to_string(i) + " = 1; // <&>\r\n";
  doc += "```\n" + std::string(40000, 'w') + " *b* [l](u)\n:::\nnote\n";
  for (const Variant& v : variants()) {
    ASSERT_EQ(stream_failure(doc, v.options, [] { return std::size_t{1} << 30; }), "") << v.name;
    ASSERT_EQ(stream_failure(doc, v.options, random_cuts(5, 70000)), "") << v.name;
  }
}

struct Streamed {
  std::string committed;
  std::vector<vorn::RenderResult> results;
};

Streamed stream_pieces(const std::vector<std::string_view>& pieces, const RenderOptions& o = {}) {
  Streamed s;
  vorn::RenderStream stream(o, [&s](std::string_view out) { s.committed.append(out); });
  for (const std::string_view p : pieces) s.results.push_back(stream.push(p));
  s.results.push_back(stream.finish());
  s.results.push_back(stream.push("more"));
  return s;
}

// Ill-formed UTF-8 or a NUL stops the stream at its offset in the whole
// text; what went out is the complete rendering of the text before it (no
// element left open), in every format, and every later call says so.
TEST(RenderStream, BadInputStopsAtItsOffset) {
  struct Row {
    std::vector<std::string_view> pieces;
    std::size_t offset;
  };
  const Row rows[] = {
      {{"a\nb", "\xFF", "\nc\n"}, 3},
      {{"one\ntw", std::string_view("o\0x\n", 4)}, 7},
      {{"x\n\xE2", "\x82"}, 2},        // cut off at the end
      {{"x\n\xE2\x82", "A\n"}, 2},     // not finished by the next piece
      {{"\xED", "\xA0\x80"}, 0},        // a surrogate, seen at its second byte
      {{"ok\n\xF0\x9F", "\x98"}, 3},   // the stream ends inside a character
      {{"\xC0\x80\n"}, 0},
      {{"\xC3\xA9\n\x80"}, 3},
      {{"```\ncode\n", "\xFF"}, 9},    // a block left open by the bad byte is closed
      {{"ok line\nbad ", "\xFF here\n"}, 12},
      {{"# T\n**b", "\xFF"}, 7},
  };
  for (const RenderFormat format : {RenderFormat::html, RenderFormat::json, RenderFormat::text}) {
    RenderOptions options;
    options.format = format;
    for (const Row& row : rows) {
      std::string whole;
      for (const std::string_view p : row.pieces) whole += p;
      const Streamed s = stream_pieces(row.pieces, options);
      const vorn::RenderResult& first_error = [&]() -> const vorn::RenderResult& {
        for (const auto& r : s.results) {
          if (r.status != RenderStatus::ok) return r;
        }
        return s.results.back();
      }();
      EXPECT_EQ(first_error.status, RenderStatus::invalid_input) << row.offset;
      EXPECT_EQ(first_error.invalid_at, row.offset);
      EXPECT_EQ(s.committed, vorn::render_to_string(whole.substr(0, row.offset), options)) << quote(whole);
      EXPECT_EQ(s.results.back().status, RenderStatus::invalid_input);
      EXPECT_EQ(s.results.back().invalid_at, row.offset);
    }
  }
}

// Tokens of four to eight bytes are checked on a path of their own: every
// way of being ill-formed, at every place in a token, stops the stream at
// the offset a check of the whole text gives.
TEST(RenderStream, BadInputInShortTokens) {
  const std::vector<std::string> bad = {
      "\xFF", "\x80", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
      "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82" "A",
      "\xF0\x9F\x98" "A", std::string("\0", 1), "\xE4\xB8",
  };
  const std::string filler = "\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80" "ab";  // 中é😀ab
  for (const std::string& b : bad) {
    for (std::size_t lead = 0; lead <= filler.size(); ++lead) {
      const std::string doc = "ok\n" + filler.substr(0, lead) + b + (b == "\xE4\xB8" ? "" : "tail\n");
      const std::size_t expected = vorn::find_invalid(doc);
      if (expected == std::string_view::npos) continue;  // a cut character the bad bytes finish
      for (std::size_t piece = 4; piece <= 8; ++piece) {
        std::string out;
        vorn::RenderStream stream(RenderOptions{}, [&out](std::string_view s) { out.append(s); });
        vorn::RenderResult r;
        for (std::size_t at = 0; at < doc.size() && r.status == RenderStatus::ok; at += piece) {
          r = stream.push(std::string_view(doc).substr(at, piece));
        }
        if (r.status == RenderStatus::ok) r = stream.finish();
        EXPECT_EQ(r.status, RenderStatus::invalid_input) << quote(doc) << " in pieces of " << piece;
        EXPECT_EQ(r.invalid_at, expected) << quote(doc) << " in pieces of " << piece;
        EXPECT_EQ(out, vorn::render_to_string(doc.substr(0, expected))) << quote(doc) << " in pieces of " << piece;
      }
    }
  }
}

TEST(RenderStream, FinishedOnceThenClosed) {
  const Streamed s = stream_pieces({"*a", "*\n"});
  EXPECT_EQ(s.committed, "<p><em>a</em></p>\n");
  ASSERT_EQ(s.results.size(), 4u);
  EXPECT_EQ(s.results[2].status, RenderStatus::ok);
  EXPECT_EQ(s.results[3].status, RenderStatus::closed);
}

TEST(RenderStream, RefusesABadLanguageTag) {
  RenderOptions o;
  o.standalone = true;
  o.lang = "en_US";
  const Streamed s = stream_pieces({"# x\n"}, o);
  EXPECT_EQ(s.committed, "");
  EXPECT_EQ(s.results.front().status, RenderStatus::invalid_lang);
}

TEST(RenderStream, AFailedSinkStopsTheStream) {
  int calls = 0;
  vorn::RenderStream stream({}, [&calls](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(stream.push("a\n\nb\n").status, RenderStatus::ok);
  EXPECT_EQ(stream.push("\nc\n").status, RenderStatus::write_failed);
  EXPECT_EQ(stream.push("d\n").status, RenderStatus::write_failed);
  EXPECT_EQ(stream.tail(), "");
  EXPECT_EQ(calls, 2);
}

// What waits: a paragraph with source positions until it ends; a page
// without a title until its first header.
TEST(RenderStream, WhatWaitsForLaterLines) {
  RenderOptions o;
  o.sourcepos = true;
  std::string committed;
  vorn::RenderStream stream(o, [&committed](std::string_view s) { committed.append(s); });
  stream.push("a\nb\n");
  EXPECT_EQ(committed, "");
  EXPECT_EQ(stream.tail(), "<p data-sourcepos=\"0-3\">a<br>\nb</p>\n");
  stream.push("\nc");
  EXPECT_EQ(committed, "<p data-sourcepos=\"0-3\">a<br>\nb</p>\n");

  RenderOptions page;
  page.standalone = true;
  std::string out;
  vorn::RenderStream titled(page, [&out](std::string_view s) { out.append(s); });
  titled.push("intro\n");
  EXPECT_EQ(out, "");
  EXPECT_NE(titled.tail().find("<title>vorn</title>"), std::string_view::npos);
  titled.push("# The *title*\nmore");
  EXPECT_NE(out.find("<title>The title</title>"), std::string::npos);
  EXPECT_TRUE(out.ends_with("<h1>The <em>title</em></h1>\n"));
}

// A block streams: its start tag and every finished line are committed at
// once, whatever its length; only the end tag waits.
TEST(RenderStream, AnOpenBlockCommitsItsLines) {
  std::string committed;
  vorn::RenderStream stream({}, [&committed](std::string_view s) { committed.append(s); });
  stream.push("```js\nlet a = 1;\nlet b");
  EXPECT_EQ(committed, "<pre><code class=\"language-js\">let a = 1;\n");
  EXPECT_EQ(stream.tail(), "let b\n</code></pre>\n");
  stream.push(" = 2;\n``");
  EXPECT_EQ(stream.tail(), "``\n</code></pre>\n");
  stream.push("`");
  EXPECT_EQ(stream.tail(), "</code></pre>\n");
}

}  // namespace
