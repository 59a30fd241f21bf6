// The masks that let the inline pass take plain characters 64 bytes at a
// time, and the one promise that makes them safe: the pass reads exactly what
// a byte-by-byte reading gives, on any bytes at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "byte_classes.hpp"
#include "fixture.hpp"
#include "scan.hpp"
#include "trace.hpp"
#include "utf8.hpp"

namespace vorn {
namespace {

TEST(ByteClasses, VectorClassificationMatchesBytewise) {
  // Over the 256 rounds every byte value lands on every one of the 64 places;
  // then letters that make "htt" and "www" in every case at every place (a
  // reader of the fronts reads the two bytes after the 64 too).
  char block[66];
  std::mt19937 rng(3);
  for (unsigned round = 0; round < 512; ++round) {
    for (unsigned i = 0; i < 66; ++i) {
      block[i] = round < 256 ? static_cast<char>((round + 37 * i) & 0xFF) : "hHtTwW"[rng() % 6];
    }
    const detail::RawMasks ref = detail::raw_masks_portable(block);
    // The inline reading and those for AVX2 and AVX-512BW (where this
    // machine has them), each with and without the lead-byte widths, and
    // with and without the letters of address fronts.
    struct Reader {
      detail::RawMaskReader read;
      bool widths;
      bool dots;
    };
    const Reader readers[] = {
        {&detail::raw_masks<true>, true, false},
        {&detail::raw_masks<false>, false, false},
        {&detail::raw_masks<true, true>, true, true},
        {&detail::raw_masks<false, true>, false, true},
        {detail::avx2_raw_masks(true), true, false},
        {detail::avx2_raw_masks(false), false, false},
        {detail::avx2_raw_masks(true, true), true, true},
        {detail::avx2_raw_masks(false, true), false, true},
        {detail::avx512_raw_masks(true), true, false},
        {detail::avx512_raw_masks(false), false, false},
        {detail::avx512_raw_masks(true, true), true, true},
        {detail::avx512_raw_masks(false, true), false, true}};
    for (const auto& [read, widths, dots] : readers) {
      if (read == nullptr) continue;
      const detail::RawMasks vec = read(block);
      ASSERT_EQ(vec.high, ref.high) << round;
      ASSERT_EQ(vec.ge_c0, ref.ge_c0) << round;
      ASSERT_EQ(vec.markers, ref.markers) << round;
      ASSERT_EQ(vec.line_feeds, ref.line_feeds) << round;
      ASSERT_EQ(vec.backslashes, ref.backslashes) << round;
      ASSERT_EQ(vec.fronts, dots ? ref.fronts : 0) << round;
      if (widths) {
        ASSERT_EQ(vec.ge_e0, ref.ge_e0) << round;
        ASSERT_EQ(vec.ge_f0, ref.ge_f0) << round;
        ASSERT_EQ(vec.ge_f8, ref.ge_f8) << round;
      }
    }
  }
}

// Pieces that random documents are made of: plain text, every marker, line
// breaks, well-formed characters of each width and every kind of broken one.
constexpr std::string_view pieces[] = {
    "a", "a", "a", "a", "word ", "word ", " ", "é", "é", "中", "中", "😀", "*", "**", "***",
    "_", "__", "~", "~~", "`", ":", "[", "](", ")", "]", "\\", "\n", "\n", "\r\n", "\r", "#",
    "## ", "```", ":::", "!!!", "![", "?[", "___", "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F",
    "\xF0\x9F\x98", "\xF8", "\xFF", "\xC0\x80", std::string_view("\0", 1)};

// With `well_formed`, the broken pieces are left out.
std::string random_document(std::mt19937& rng, bool well_formed = false) {
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  // Mostly long lines of plain characters, so that runs cross block edges.
  std::uniform_int_distribution<int> plain(0, 3);
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 400)(rng);
  std::string doc;
  while (doc.size() < length) {
    const std::string_view p = plain(rng) != 0 ? pieces[piece(rng) % 8] : pieces[piece(rng)];
    if (!well_formed || utf8_first_invalid(p) == std::string_view::npos) doc += p;
  }
  return doc;
}

// The masks of the window at `pos`, worked out byte by byte from their
// definitions.
ByteMasks window_by_definition(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) -> unsigned char {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  ByteMasks m;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const unsigned char c = byte(pos + i);
    const bool cont = c >= 0x80 && c < 0xC0;
    bool announced = false;
    for (std::size_t back = 1; back <= 3 && back <= pos + i; ++back) {
      announced |= utf8_char_length(byte(pos + i - back)) > back;
    }
    if (!cont) m.starts |= bit;
    if (c >= 0xC0) m.wide |= bit;
    if (detail::is_inline_marker(c)) m.markers |= bit;
    if (c == '\n') m.line_feeds |= bit;
    if (announced != cont) m.ill_formed |= bit;
  }
  return m;
}

// The bytes equal to `c` among the 64 from `pos`.
std::uint64_t bytes_by_definition(std::string_view text, std::size_t pos, char c) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < 64 && pos + i < text.size(); ++i) {
    if (text[pos + i] == c) m |= std::uint64_t{1} << i;
  }
  return m;
}

// Where an address could start among the 64 bytes from `pos`: "htt" or
// "www" in any case.
std::uint64_t address_fronts_by_definition(std::string_view text, std::size_t pos) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < 64 && pos + i < text.size(); ++i) {
    const std::size_t at = pos + i;
    auto is = [&](std::size_t j, char c) {
      return at + j < text.size() && (text[at + j] | 0x20) == c;
    };
    const char first = static_cast<char>(text[at] | 0x20);
    if ((first == 'h' && is(1, 't') && is(2, 't')) || (first == 'w' && is(1, 'w') && is(2, 'w')))
      m |= std::uint64_t{1} << i;
  }
  return m;
}

TEST(ByteClasses, WindowsMatchTheirDefinition) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    // Every other round a well-formed text, read as one known to be; half
    // of the rounds with the dots.
    const bool well_formed = round % 2 == 1;
    const bool dots = round % 4 >= 2;
    std::string doc = random_document(rng, well_formed);
    while (doc.size() < 200) doc += random_document(rng, well_formed) + (round % 3 == 0 ? "WwW." : "hTtww");
    ByteClasses classes(doc, well_formed, dots);
    // Forward in small steps (blocks reused), then jumps both ways.
    std::vector<std::size_t> positions;
    for (std::size_t pos = 0; pos < doc.size(); pos += 1 + rng() % 23) positions.push_back(pos);
    for (int k = 0; k < 20; ++k) positions.push_back(rng() % doc.size());
    for (std::size_t pos : positions) {
      const ByteMasks got = classes.at(pos);
      const ByteMasks want = window_by_definition(doc, pos);
      ASSERT_EQ(got.starts, want.starts) << test::quote(doc) << " at " << pos;
      ASSERT_EQ(got.wide, want.wide) << test::quote(doc) << " at " << pos;
      ASSERT_EQ(got.markers, want.markers | (dots ? address_fronts_by_definition(doc, pos) : 0))
          << test::quote(doc) << " at " << pos;
      ASSERT_EQ(got.line_feeds, want.line_feeds) << test::quote(doc) << " at " << pos;
      ASSERT_EQ(classes.backslashes_at(pos), bytes_by_definition(doc, pos, '\\'))
          << test::quote(doc) << " at " << pos;
      ASSERT_EQ(got.ill_formed, want.ill_formed) << test::quote(doc) << " at " << pos;
    }
  }
}

// Broken and well-formed characters, each tried at every place around the
// first two block edges, inside a line long enough to be read by windows.
TEST(Scan, MasksReadAsBytewiseAroundBlockEdges) {
  const std::string_view tricky[] = {
      "é",         "中",       "😀",       "\x80",     "\xC3",         "\xE2\x82", "\xF0\x9F\x98",
      "\xF8\x80",  "\xFF",     "\xC3\n\x80", "\xE2\n", "\xE2\n\x82", "\xE2\r\n\x82", "*é*",      "\\é",
      "\\\xE2\x82", "é\r\nb",  "\xC3\xC3", "\xE2\x82\xAC\x80"};
  for (std::string_view t : tricky) {
    for (std::size_t at = 0; at < 140; ++at) {
      const std::string doc = std::string(at, 'a') + std::string(t) + std::string(150, 'b') + "\n";
      ASSERT_EQ(test::trace_scan(doc), test::trace_scan_bytewise(doc))
          << test::quote(std::string(t)) << " at " << at;
      // The same at the very end of the document, where windows run past it.
      const std::string tail = std::string(at, 'a') + std::string(t);
      ASSERT_EQ(test::trace_scan(tail), test::trace_scan_bytewise(tail))
          << test::quote(std::string(t)) << " ending the text at " << at;
    }
  }
}

TEST(Scan, MasksReadAsBytewiseOnRandomDocuments) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const std::string doc = random_document(rng);
    ASSERT_EQ(test::trace_scan(doc), test::trace_scan_bytewise(doc)) << test::quote(doc);
  }
}

// Handed ill-formed text against its contract, scan_valid may split the
// characters differently, but every view it hands out stays inside the text.
TEST(Scan, WellFormedReadingStaysInsideIllFormedText) {
  struct Inside {
    std::string_view text;
    bool ok = true;
    void view(std::string_view v) {
      ok = ok && (v.empty() ||
                  (v.data() >= text.data() && v.data() + v.size() <= text.data() + text.size()));
    }
    void on_plain(std::string_view run, Range, std::size_t) { view(run); }
    void on_char(std::string_view ch, Range) { view(ch); }
    void on_text(VobjType, std::string_view t, Range) { view(t); }
    void on_link(VobjType, std::string_view alt, std::string_view url, Range) {
      view(alt);
      view(url);
    }
    void on_header(std::uint8_t, std::string_view c, Range) { view(c); }
    void on_block(VobjType, BlockText b, Range) { view(b.raw); }
    void on_rule(Range) {}
    void on_newline(Range) {}
  };
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    const std::string doc = random_document(rng);
    Inside inside{doc};
    scan_valid(doc, inside);
    ASSERT_TRUE(inside.ok) << test::quote(doc);
  }
}

// A text known to be well-formed reads the same with the lighter masks.
TEST(Scan, WellFormedTextReadsTheSameWithoutWidthMasks) {
  std::mt19937 rng(13);
  for (int round = 0; round < 20000; ++round) {
    const std::string doc = random_document(rng, true);
    ASSERT_EQ(test::trace_scan_valid(doc), test::trace_scan_bytewise(doc)) << test::quote(doc);
  }
}

}  // namespace
}  // namespace vorn
