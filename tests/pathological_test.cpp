// Large inputs that would take quadratic time in a careless scanner. Each is
// checked for the shape of its result (counts, first and last objects); the
// time is the CTest timeout's business.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixture.hpp"
#include "vorn_core.hpp"

namespace vorn {
namespace {

// Counts the objects of each type and keeps the first and last, without
// building the whole sequence.
struct Shape {
  // Indexed by the value of the VobjType, so vobj_type_count has to be greater than each of those
  // values.
  std::array<std::size_t, vobj_type_count> count{};
  std::size_t total = 0;
  Vobj first, last;

  // Each callback ends here. The payload is kept as Text whatever the type; describe takes the
  // name from the type and the fields from the payload, so a link prints as URL "a|b". last is set
  // before first, which copies it only while total is still 0.
  void note(VobjType type, std::string payload) {
    ++count[static_cast<std::size_t>(type)];
    last = Vobj{type, Text{std::move(payload)}};
    if (total++ == 0) first = last;
  }
  // At most 8 bytes, since a single payload can be nearly as long as the 50 MB input and would
  // otherwise be copied whole.
  static std::string head(std::string_view s) {
    return std::string(s.substr(0, 8));
  }
  void on_char(std::string_view ch, Range) { note(VobjType::CHAR, std::string(ch)); }
  void on_text(VobjType type, std::string_view text, Range) { note(type, head(text)); }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range) {
    note(type, head(alt).append("|").append(head(url)));
  }
  void on_header(std::uint8_t, std::string_view content, Range) { note(VobjType::HEADER, head(content)); }
  // Keeps the block's size as digits instead of its text.
  void on_block(VobjType type, BlockText text, Range) { note(type, std::to_string(text.size())); }
  void on_rule(Range) { note(VobjType::HR, ""); }
  // The empty payload still prints, as NL "", so the rows compare only the start of a description.
  void on_newline(Range) { note(VobjType::NL, ""); }
};

// Reserves the exact final size, so building tens of megabytes takes one allocation at most.
std::string repeat(std::string_view unit, std::size_t times, std::string_view prefix = "") {
  std::string s;
  s.reserve(prefix.size() + unit.size() * times);
  s.append(prefix);
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// One line of 50,000,000 bytes without a line break; the rows still expect one NL for it.
std::string line_of(char c) { return std::string(50'000'000, c); }

// One input and the shape expected of it. counts has to name each type that occurs, because its
// sum is compared with the number of objects. first and last are the beginnings of what describe
// prints. make is a function, not a string, so that an input is built only when its row is run.
struct Row {
  const char* name;
  std::string (*make)();
  std::vector<std::pair<VobjType, std::size_t>> counts;
  const char* first;
  const char* last;
  Reading reading = Reading::exact;
};


TEST(Pathological, ShapeOfLargeInputs) {
  const Row rows[] = {
      {"50 MB of stars", [] { return line_of('*'); },
       {{VobjType::EMPHASIS, 8'333'333}, {VobjType::BOLD, 1}, {VobjType::NL, 1}},
       "EMPHASIS", "NL"},
      {"50 MB of [", [] { return line_of('['); }, {{VobjType::URL, 1}, {VobjType::NL, 1}}, "URL",
       "NL"},
      {"50 MB of backslashes", [] { return line_of('\\'); },
       {{VobjType::CHAR, 25'000'000}, {VobjType::NL, 1}}, "CHAR", "NL"},
      {"50 MB of colons", [] { return line_of(':'); },
       {{VobjType::EMOJI, 25'000'000}, {VobjType::NL, 1}}, "EMOJI", "NL"},
      {"50 MB of backticks: a code block opener", [] { return line_of('`'); },
       {{VobjType::CODEBLOCK, 1}, {VobjType::INLINECODE, 25'000'000}, {VobjType::NL, 1}},
       "CODEBLOCK", "NL"},
      {"50 MB of underscores", [] { return line_of('_'); },
       {{VobjType::UNDERLINE, 12'500'000}, {VobjType::NL, 1}}, "UNDERLINE", "NL"},
      {"a million unclosed spans", [] { return repeat("**a*\n", 1'000'000); },
       {{VobjType::BOLD, 1'000'000}, {VobjType::NL, 1'000'000}}, "BOLD", "NL"},
      {"a million ::: lines", [] { return repeat(":::\n", 1'000'000); },
       {{VobjType::NOTE, 500'000}, {VobjType::EMOJI, 1'000'000}, {VobjType::NL, 500'000}}, "NOTE",
       "NL"},
      {"a code block that never closes", [] { return repeat("x *y*\n", 2'000'000, "```\n"); },
       {{VobjType::CODEBLOCK, 1}, {VobjType::INLINECODE, 2}, {VobjType::NL, 1}}, "CODEBLOCK", "NL"},
      {"a million image lines", [] { return repeat("![a](b)\n", 1'000'000); },
       {{VobjType::IMAGE, 1'000'000}, {VobjType::CHAR, 1'000'000}, {VobjType::URL, 1'000'000},
        {VobjType::NL, 1'000'000}},
       "IMAGE", "NL"},
      {"unclosed links on one line", [] { return repeat("[a](", 10'000'000); },
       {{VobjType::URL, 1}, {VobjType::NL, 1}}, "URL", "NL"},
      {"escaped delimiters inside one span", [] { return repeat("\\*", 20'000'000, "*"); },
       {{VobjType::ITALIC, 1}, {VobjType::NL, 1}}, "ITALIC", "NL"},
      {"long run of 4-byte characters", [] { return repeat("😀", 10'000'000); },
       {{VobjType::CHAR, 10'000'000}, {VobjType::NL, 1}}, "CHAR \"😀\"", "NL"},
      // The display reading: a ":" or "[" that opens nothing is a character,
      // and the scan goes on after it; none may send it back over the line.
      {"display: 50 MB of colons", [] { return line_of(':'); },
       {{VobjType::CHAR, 50'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: 50 MB of [", [] { return line_of('['); },
       {{VobjType::CHAR, 50'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: names never closed", [] { return repeat(":name ", 10'000'000); },
       {{VobjType::CHAR, 60'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: unclosed links on one line", [] { return repeat("[a](", 10'000'000); },
       {{VobjType::CHAR, 40'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: addresses left open, one closed at the end",
       [] { return repeat("[](", 3'000'000) + ")"; },
       {{VobjType::CHAR, 9'000'000 - 3}, {VobjType::URL, 1}, {VobjType::NL, 1}}, "CHAR", "NL",
       Reading::display},
      // The first half stays open; the first link of the second half takes
      // every ")" as the end of its address.
      {"display: open addresses, then half of them closed",
       [] { return repeat("[](", 2'000'000) + std::string(1'000'000, ')'); },
       {{VobjType::CHAR, 3'000'000}, {VobjType::URL, 1}, {VobjType::NL, 1}}, "CHAR", "NL",
       Reading::display},
      // Spans that open nothing, each opener's closer search ending at the
      // next opener of its kind; bare addresses that run on or end at once.
      {"display: 50 MB of stars", [] { return line_of('*'); },
       {{VobjType::CHAR, 50'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: 50 MB of underscores", [] { return line_of('_'); },
       {{VobjType::CHAR, 50'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: openers closed only after blanks", [] { return repeat("**a *b ", 5'000'000); },
       {{VobjType::CHAR, 35'000'000}, {VobjType::NL, 1}}, "CHAR", "NL", Reading::display},
      {"display: an address that runs the whole line", [] { return repeat("www.a", 10'000'000); },
       {{VobjType::URL, 1}, {VobjType::NL, 1}}, "URL", "NL", Reading::display},
      {"display: five million addresses", [] { return repeat("www.a.b ", 5'000'000); },
       {{VobjType::URL, 5'000'000}, {VobjType::CHAR, 5'000'000}, {VobjType::NL, 1}}, "URL", "NL",
       Reading::display},
      {"display: an address before ten million parentheses",
       [] { return "http://a" + std::string(10'000'000, ')'); },
       {{VobjType::URL, 1}, {VobjType::CHAR, 10'000'000}, {VobjType::NL, 1}}, "URL", "NL",
       Reading::display},
      {"display: deep parentheses around many links",
       [] { return std::string(1'000'000, '(') + repeat("[a](b)", 1'000'000); },
       {{VobjType::CHAR, 1'000'000}, {VobjType::URL, 1'000'000}, {VobjType::NL, 1}}, "CHAR", "NL",
       Reading::display},
  };
  for (const Row& row : rows) {
    const std::string text = row.make();
    Shape shape;
    scan(text, shape, row.reading);
    std::size_t total = 0;
    for (const auto& [type, n] : row.counts) {
      EXPECT_EQ(shape.count[static_cast<std::size_t>(type)], n)
          << row.name << ": " << test::describe({Vobj{type, None{}}});
      total += n;
    }
    EXPECT_EQ(shape.total, total) << row.name << ": objects of other types";
    const std::string first = test::describe({shape.first});
    const std::string last = test::describe({shape.last});
    EXPECT_TRUE(first.starts_with(row.first)) << row.name << ": first " << first;
    EXPECT_TRUE(last.starts_with(row.last)) << row.name << ": last " << last;
  }
}

// parse() itself on a large input: the same shape as the scan.
TEST(Pathological, ParseOfManyLines) {
  // A round has nine objects. "# t" gives a HEADER, then its three characters and an NL, as the
  // header's markers are read again inline; ":a: [b](c)" gives an EMOJI, a CHAR for the space, a
  // URL and an NL. That makes 1,800,000 in all.
  const std::string text = repeat("# t\n:a: [b](c)\n", 200'000);
  const std::vector<Vobj> objects = parse(text);
  // An ASSERT, since front, back and the index size() - 2 below need a sequence that is not empty.
  ASSERT_EQ(objects.size(), 200'000u * (1 + 3 + 1 + 4));
  EXPECT_EQ(objects.front(), (Vobj{VobjType::HEADER, Header{1, "t"}}));
  EXPECT_EQ(objects[objects.size() - 2], (Vobj{VobjType::URL, ImageVideoUrl{"b", "c"}}));
  EXPECT_EQ(objects.back().vobj_type, VobjType::NL);
}

}  // namespace
}  // namespace vorn
