// The display reading of the scan: colons and brackets in prose, links with
// balanced addresses, the byte-order mark, construct lines without echoes,
// spans at word edges, backslashes in paths, bare web addresses; and where it
// must agree with the exact reading and with itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "scan.hpp"
#include "trace.hpp"

namespace vorn {
namespace {

// The objects in a short notation: runs of plain characters as one quoted
// piece, every other object as TYPE(payload) with its range.
struct Notation {
  std::string out;
  std::string chars;
  void flush() {
    if (chars.empty()) return;
    out.append(" '").append(chars).append("'");
    chars.clear();
  }
  // TYPE(a) or TYPE(a|b), then its range.
  void put(std::string_view type, std::string_view a, const std::string_view* b, Range r) {
    flush();
    out.append(" ").append(type).append("(").append(a);
    if (b != nullptr) out.append("|").append(*b);
    out.append(")@").append(std::to_string(r.begin)).append("-").append(std::to_string(r.end));
  }
  void put(std::string_view type, Range r) {
    flush();
    out.append(" ")
        .append(type)
        .append("@")
        .append(std::to_string(r.begin))
        .append("-")
        .append(std::to_string(r.end));
  }
  void on_char(std::string_view ch, Range) { chars.append(ch); }
  void on_text(VobjType type, std::string_view t, Range r) {
    put(vobj_type_name(type), t, nullptr, r);
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    put(vobj_type_name(type), alt, &url, r);
  }
  void on_header(std::uint8_t level, std::string_view content, Range r) {
    const std::string type = "HEADER" + std::to_string(level);
    put(type, content, nullptr, r);
  }
  void on_block(VobjType type, BlockText, Range r) { put(vobj_type_name(type), r); }
  void on_rule(Range r) { put("HR", r); }
  void on_newline(Range) {
    flush();
    out.append(" NL");
  }
};

std::string notation(std::string_view text, Reading reading) {
  Notation n;
  scan(text, n, reading);
  n.flush();
  return n.out.empty() ? n.out : n.out.substr(1);
}

struct Case {
  const char* in;
  const char* display;
  const char* exact = nullptr;  // where the two readings are worth setting side by side
};

TEST(DisplayReading, ColonsAndBracketsInProse) {
  const Case cases[] = {
      // Colons: labels, times, addresses; an emoji only as :name:.
      {"Steps: see [docs](https://x.org)", "'Steps: see ' URL(docs|https://x.org)@11-32 NL",
       "'Steps' EMOJI( see [docs](https)@5-24 '//x.org)' NL"},
      {"Note: **bold** and :smile: ok",
       "'Note: ' BOLD(bold)@6-14 ' and ' EMOJI(smile)@19-26 ' ok' NL"},
      {"at 10:30 or 10:45", "'at 10:30 or 10:45' NL", "'at 10' EMOJI(30 or 10)@5-15 '45' NL"},
      {"https://example.org/a", "URL(|https://example.org/a)@0-21 NL"},
      {":+1: :t-rex: :nope: :A_9:",
       "EMOJI(+1)@0-4 ' ' EMOJI(t-rex)@5-12 ' ' EMOJI(nope)@13-19 ' ' EMOJI(A_9)@20-25 NL"},
      {":: :a b: x:y:", "':: :a b: x' EMOJI(y)@10-13 NL"},
      {":smile", "':smile' NL", "EMOJI(smile)@0-6 NL"},
      {"a:\\:b:", "'a::b:' NL"},
      {"*a: b* :x:", "ITALIC(a: b)@0-6 ' ' EMOJI(x)@7-10 NL"},
      // Brackets: a link only as [alt](address) with a balanced address.
      {"See [1] and (2) for details.", "'See [1] and (2) for details.' NL",
       "'See ' URL(1|and (2)@4-15 ' for details.' NL"},
      {"[Foo](https://en.wikipedia.org/wiki/Foo_(bar))",
       "URL(Foo|https://en.wikipedia.org/wiki/Foo_(bar))@0-46 NL",
       "URL(Foo|https://en.wikipedia.org/wiki/Foo_(bar)@0-45 ')' NL"},
      {"[a](b(c(d))e) f", "URL(a|b(c(d))e)@0-13 ' f' NL"},
      {"[a](b (c) d", "'[a](b (c) d' NL"},
      {"[a](b\\)c) [d](e\\(f)", "URL(a|b\\)c)@0-9 ' ' URL(d|e\\(f)@10-19 NL"},
      {"[a](b\\\\)c)", "URL(a|b\\\\)@0-8 'c)' NL"},
      {"[a] (b)", "'[a] (b)' NL"},
      {"end [a]", "'end [a]' NL"},
      {"[a](", "'[a](' NL"},
      {"[a\\](b)](c)", "URL(a\\](b)|c)@0-11 NL"},
      {"[a](b)(c)", "URL(a|b)@0-6 '(c)' NL"},
      {"[[a](b)", "URL([a|b)@0-7 NL"},  // the alt runs to the first "]", as in the language
      {"[a](x [b](y) z", "'[a](x ' URL(b|y)@6-12 ' z' NL"},
      {"[](u) [t]()", "URL(|u)@0-5 ' ' URL(t|)@6-11 NL"},
      {"*x [a](b) y* [*a*](b)", "ITALIC(x [a](b) y)@0-12 ' ' URL(*a*|b)@13-21 NL"},
      {"\\[a](b)", "'[a](b)' NL"},
      // Line constructs give their one object; a header its content's objects.
      {"___", "HR@0-3 NL", "HR@0-3 UNDERLINE(_)@0-3 NL"},
      {"```c\nx\n```\n:::\nn\n:::\n!!!\nw\n!!!",
       "CODEBLOCK@0-10 NL NOTE@11-20 NL WARNING@21-30 NL"},
      {"![i: a](u)\n?[v](u)", "IMAGE(i: a|u)@0-10 NL VIDEO(v|u)@11-18 NL"},
      {"# Title :tada: [l](u)",
       "HEADER1(Title :tada: [l](u))@0-21 'Title ' EMOJI(tada)@8-14 ' ' URL(l|u)@15-21 NL"},
      {"## a: b", "HEADER2(a: b)@0-7 'a: b' NL"},
      {"#no header: x", "'#no header: x' NL"},
      // A byte-order mark at the start is no part of the document.
      {"\xEF\xBB\xBF# Title", "HEADER1(Title)@3-10 'Title' NL", "'\xEF\xBB\xBF# Title' NL"},
      {"a\n\xEF\xBB\xBF:x:", "'a' NL '\xEF\xBB\xBF' EMOJI(x)@5-8 NL"},
      {"\xEF\xBB\xBF", "", "'\xEF\xBB\xBF' NL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notation(c.in, Reading::display), c.display) << test::quote(c.in);
    if (c.exact != nullptr) {
      EXPECT_EQ(notation(c.in, Reading::exact), c.exact) << test::quote(c.in);
    }
  }
}

// Everyday chat lines show as typed: arithmetic, prices, footnote stars,
// emoticons, bullets, identifiers, paths; spans open at word edges and only
// where they close; bare web addresses are links without what ends their
// sentence.
TEST(DisplayReading, ChatLinesAsTyped) {
  const Case cases[] = {
      // Stars and underscores that open nothing.
      {"2 * 3 * 4 = 24", "'2 * 3 * 4 = 24' NL", "'2 ' ITALIC( 3 )@2-7 ' 4 = 24' NL"},
      {"price: $5 * 2", "'price: $5 * 2' NL"},
      {"2**8 is 256", "'2**8 is 256' NL", "'2' BOLD(8 is 256)@1-11 NL"},
      {"a snake__case__name", "'a snake__case__name' NL",
       "'a snake' UNDERLINE(case)@7-15 'name' NL"},
      {"def f(*args, **kwargs):", "'def f(*args, **kwargs):' NL"},
      {"**kwargs", "'**kwargs' NL"},
      {"the best* offer, *terms apply", "'the best* offer, *terms apply' NL"},
      {"emoticons :-) :) ;-) :*", "'emoticons :-) :) ;-) :*' NL"},
      {"* milk", "'* milk' NL"},
      {"x ~~ nope ~~ y", "'x ~~ nope ~~ y' NL"},
      {"x **** ~~~~ ____ y", "'x **** ~~~~ ____ y' NL"},
      {"x * a ` b", "'x * a ` b' NL"},
      {"__a__b", "'__a__b' NL"},
      // Spans that do open.
      {"*bold move* and **this**", "ITALIC(bold move)@0-11 ' and ' BOLD(this)@16-24 NL"},
      {"*a *b*", "'*a ' ITALIC(b)@3-6 NL"},
      {"2*3*4", "'2' ITALIC(3)@1-4 '4' NL"},
      {"__dunder__ and call __init__ first",
       "UNDERLINE(dunder)@0-10 ' and call ' UNDERLINE(init)@20-28 ' first' NL"},
      {"~~gone~~ ``", "STRIKETHROUGH(gone)@0-8 ' ' INLINECODE()@9-11 NL"},
      {"`a b ` and ` c`", "INLINECODE(a b )@0-6 ' and ' INLINECODE( c)@11-15 NL"},
      {"*see https://x.org*", "ITALIC(see https://x.org)@0-19 NL"},
      {"*a\\*b* [a\\*b](u)", "ITALIC(a\\*b)@0-6 ' ' URL(a\\*b|u)@7-16 NL"},
      {"# __init__", "HEADER1(__init__)@0-10 UNDERLINE(init)@2-10 NL"},
      // Backslashes escape punctuation only.
      {"C:\\path\\x", "'C:\\path\\x' NL", "'C' EMOJI(\\path\\x)@1-9 NL"},
      {"C:\\Users\\me\\*.txt and C:\\", "'C:\\Users\\me*.txt and C:\\' NL"},
      {"\\_\\_init\\_\\_", "'__init__' NL"},
      {"`C:\\path`", "INLINECODE(C:\\path)@0-9 NL"},
      // Bare web addresses, and what stays outside them.
      {"see https://example.org/a_(b).", "'see ' URL(|https://example.org/a_(b))@4-29 '.' NL"},
      {"(see https://x.org/a)", "'(see ' URL(|https://x.org/a)@5-20 ')' NL"},
      {"(https://en.wikipedia.org/wiki/Foo_(bar))",
       "'(' URL(|https://en.wikipedia.org/wiki/Foo_(bar))@1-40 ')' NL"},
      {"Docs: www.example.org/docs.",
       "'Docs: ' URL(www.example.org/docs|www.example.org/docs)@6-26 '.' NL"},
      {"mail a@b.org or https://x.org?!", "'mail a@b.org or ' URL(|https://x.org)@16-29 '?!' NL"},
      {"\"https://x.org\" 'www.a.b'",
       "'\"' URL(|https://x.org)@1-14 '\" '' URL(www.a.b|www.a.b)@17-24 ''' NL"},
      {"HTTP://A.B/ https://[::1]:8080/a",
       "URL(|HTTP://A.B/)@0-11 ' ' URL(|https://[::1]:8080/a)@12-32 NL"},
      {"https://x.org/a*b* end<b>", "URL(|https://x.org/a*b)@0-17 '* end<b>' NL"},
      {"x\thttp://a.b\ty", "'x\t' URL(|http://a.b)@2-12 '\ty' NL"},
      {"xhttps://a.b <https://a.b> http:// http://-x www. wwww.a.b",
       "'xhttps://a.b <https://a.b> http:// http://-x www. wwww.a.b' NL"},
      {"a [x](https://y.org) b", "'a ' URL(x|https://y.org)@2-20 ' b' NL"},
      {"[x](javascript:alert(1))", "URL(x|javascript:alert(1))@0-24 NL"},
      // Times and ratios stay text.
      {"meet at 10:30, ok? 16:9", "'meet at 10:30, ok? 16:9' NL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notation(c.in, Reading::display), c.display) << test::quote(c.in);
    if (c.exact != nullptr) {
      EXPECT_EQ(notation(c.in, Reading::exact), c.exact) << test::quote(c.in);
    }
  }
}

// A checker learns of each opener that shows as written because nothing
// closes it on its line, and of no other.
TEST(DisplayReading, UnclosedOpenersAreTold) {
  struct Openers {
    std::string seen;
    void on_char(std::string_view, Range) {}
    void on_text(VobjType, std::string_view, Range) {}
    void on_link(VobjType, std::string_view, std::string_view, Range) {}
    void on_header(std::uint8_t, std::string_view, Range) {}
    void on_block(VobjType, BlockText, Range) {}
    void on_rule(Range) {}
    void on_newline(Range) {}
    void on_unclosed(VobjType type, Range r) {
      seen.append(vobj_type_name(type)).append("@").append(std::to_string(r.begin)).append("-");
      seen.append(std::to_string(r.end)).append(" ");
    }
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2**8 is `x and *y", "BOLD@1-3 INLINECODE@8-9 ITALIC@15-16 "},
      {"2 * 3, a *b *c*, __x__y, ****, `", "EMPHASIS@25-28 ITALIC@28-29 INLINECODE@31-32 "},
      {"***a** ~~b", "EMPHASIS@0-3 STRIKETHROUGH@7-9 "},
  };
  for (const auto& [in, want] : cases) {
    Openers o;
    scan(in, o, Reading::display);
    EXPECT_EQ(o.seen, want) << in;
  }
}

TEST(DisplayReading, TextPiecesDropTheBackslashesOfEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\\*b", "a*b"},     {"C:\\path", "C:\\path"}, {"a\\\\*", "a\\*"},
      {"\\\\\\\\", "\\\\"}, {"x\\", "x\\"},           {"\\é\\_", "\\é_"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    std::string joined;
    for_each_text_piece(text, [&](std::string_view piece) { joined += piece; });
    EXPECT_EQ(joined, shown) << text;
  }
}

// A bare address's URL pieces, and whether an address could still start
// where a line that arrives piece by piece ends.
TEST(DisplayReading, BareAddressesAndTheirUrls) {
  auto url_of = [](std::string_view alt, std::string_view url) {
    std::string joined;
    for_each_link_url_piece(alt, url, [&](std::string_view piece) { joined += piece; });
    return joined;
  };
  const std::string_view www = "www.a.b";
  EXPECT_EQ(url_of(www, www), "https://www.a.b");
  const std::string_view http = "http://a.b/\\(";
  EXPECT_EQ(url_of(http.substr(0, 0), http), "http://a.b/\\(");  // as written
  const std::string_view link = "[](a\\(b)";
  EXPECT_EQ(url_of(link.substr(1, 0), link.substr(3, 4)), "a(b");  // a bracketed link's address

  for (std::string_view open : {"h", "HT", "http:/", "https://", "w", "WwW", "www."}) {
    EXPECT_TRUE(address_undecided(open)) << open;
  }
  for (std::string_view shut : {"x", "hx", "http:x", "https:/x", "wx", "www.a", "https://a"}) {
    EXPECT_FALSE(address_undecided(shut)) << shut;
  }
}

TEST(DisplayReading, AddressPiecesStandForTheAddress) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},     {"a\\)b\\(c", "a)b(c"}, {"a\\\\b", "a\\b"},
      {"a\\xb\\", "a\\xb\\"}, {"\\(", "("},           {"", ""},
      {"\\\\\\)", "\\)"},
  };
  for (const auto& [url, meant] : cases) {
    std::string joined;
    for_each_address_piece(url, [&](std::string_view piece) { joined += piece; });
    EXPECT_EQ(joined, meant) << url;
  }
}

// The display reading's links found the plain way, each "[" searched from
// scratch, for lines of brackets, parentheses, backslashes and letters: the
// notation the scan must give. (The scan remembers its searches across a
// line to stay linear; this does not.)
std::string links_the_plain_way(std::string_view line) {
  std::string out, chars;
  auto flush = [&] {
    if (!chars.empty()) out.append(" '").append(chars).append("'");
    chars.clear();
  };
  std::size_t p = 0;
  const std::size_t n = line.size();
  while (p < n) {
    const char c = line[p];
    if (c == '\\') {
      // Only punctuation is escaped: "\\a" is two characters.
      if (p + 1 >= n || line[p + 1] == 'a') {
        chars += c;
        ++p;
        continue;
      }
      chars += line[p + 1];
      p += 2;
      continue;
    }
    if (c != '[') {
      chars += c;
      ++p;
      continue;
    }
    std::size_t close = p + 1;  // the first "]", escapes skipped
    while (close < n && line[close] != ']') close += line[close] == '\\' ? 2 : 1;
    std::size_t end = std::string_view::npos;
    if (close + 1 < n && line[close + 1] == '(') {
      std::size_t depth = 1;
      for (std::size_t i = close + 2; i < n; ++i) {
        if (line[i] == '\\') {
          ++i;
        } else if (line[i] == '(') {
          ++depth;
        } else if (line[i] == ')' && --depth == 0) {
          end = i;
          break;
        }
      }
    }
    if (end == std::string_view::npos) {
      chars += c;
      ++p;
      continue;
    }
    flush();
    out.append(" URL(")
        .append(line.substr(p + 1, close - p - 1))
        .append("|")
        .append(line.substr(close + 2, end - close - 2))
        .append(")@")
        .append(std::to_string(p))
        .append("-")
        .append(std::to_string(end + 1));
    p = end + 1;
  }
  flush();
  out.append(" NL");
  return out.substr(1);
}

TEST(DisplayReading, LinksAsTheyAreFoundThePlainWay) {
  const std::string_view pieces[] = {"[", "]", "(", ")", "\\", "a", "](", "((", "))", "[a](", "[]("};
  std::uint32_t seed = 21;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    for (int k = 1 + static_cast<int>(next() % 80); k > 0; --k) line += pieces[next() % std::size(pieces)];
    ASSERT_EQ(notation(line, Reading::display), links_the_plain_way(line)) << test::quote(line);
  }
}

// Random documents from the pieces of markup.
std::vector<std::string> random_documents(std::vector<std::string_view> pieces, int count,
                                          std::uint32_t seed) {
  std::vector<std::string> docs;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int n = 0; n < count; ++n) {
    std::string doc;
    for (int k = static_cast<int>(next() % 120); k > 0; --k) doc += pieces[next() % pieces.size()];
    docs.push_back(std::move(doc));
  }
  return docs;
}

bool has_construct_line(std::string_view doc) {
  LineCursor lines(doc);
  std::string_view line;
  while (lines.next(line)) {
    if (is_construct_line(line)) return true;
  }
  return false;
}

// Without colons, brackets, construct lines, a byte-order mark, spans that
// open inside words or do not close, backslashes before letters or web
// addresses, the two readings are one: the same objects with the same views
// and ranges.
TEST(DisplayReading, IsTheExactReadingWhereNothingDiffers) {
  int compared = 0;
  for (const std::string& doc :
       random_documents({"a", " ", "*a*", "**b c**", "~~d~~", " __e__ ", "`x`", "` y `", "\\\\",
                         "\\*", "\\_", "\n", "\r\n", "é", "中", "😀", "(", ")", "]", "x#", "!",
                         "?", "."},
                        3000, 19)) {
    if (has_construct_line(doc)) continue;
    ++compared;
    ASSERT_EQ(test::trace_scan(doc, Reading::display), test::trace_scan(doc)) << test::quote(doc);
  }
  EXPECT_GT(compared, 1000);
}

// The masks and the byte-by-byte reading agree in the display reading too.
TEST(DisplayReading, EveryPassGivesTheSameObjects) {
  const std::string window(64, 'x');  // pieces long enough to cross the masks' windows
  for (const std::string& doc : random_documents(
           {"a",       " ",     ":",  "smile", ":+1:",    "[",       "]",   "](",           "(",
            ")",       "\\",    "*",  "`",     "\n",      "\r\n",    "# ",  "![",           "___\n",
            "```js\n", ":::\n", "é",  "😀",     "_",       "__",      "~~",  "\xEF\xBB\xBF", window,
            "www.",    "http",  "s:", "//",    "https://", "WwW.a.b", "'",   "\"",          "<",
            ".",       ",",     "\t"},
           3000, 20)) {
    const std::string display = test::trace_scan(doc, Reading::display);
    ASSERT_EQ(test::trace_scan_bytewise(doc, Reading::display), display) << test::quote(doc);
    ASSERT_EQ(test::trace_scan_valid(doc, Reading::display), display) << test::quote(doc);
  }
}

// Addresses, escapes and spans at every place around the masks' first block
// edges, where a run is cut at a window's end: the masks and the byte-by-byte
// reading agree.
TEST(DisplayReading, NewPointsReadAlikeAroundBlockEdges) {
  const std::string_view tricky[] = {" www.a.b", " https://x.y", " HTTP://x", "(www.a)", " ww",
                                     " http", "\\a", "\\*", "\\\\\\a", " *a*", " __a__ ", "a__b__"};
  for (std::string_view t : tricky) {
    for (std::size_t at = 40; at < 140; ++at) {
      const std::string doc = std::string(at, 'a') + std::string(t) + std::string(70, 'b') + "\n";
      const std::string display = test::trace_scan(doc, Reading::display);
      ASSERT_EQ(test::trace_scan_bytewise(doc, Reading::display), display)
          << test::quote(std::string(t)) << " at " << at;
      ASSERT_EQ(test::trace_scan_valid(doc, Reading::display), display)
          << test::quote(std::string(t)) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace vorn
