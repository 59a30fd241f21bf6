// The C interface: the case files through vorn_parse, rejection of input,
// record layout, and the ownership rules of vorn_free_array.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "c_interface/c_records.hpp"
#include "fixture.hpp"
#include "parse.hpp"
#include "records.hpp"
#include "utf8.hpp"
#include "vorn.h"

namespace vorn {
namespace {

void expect_cases_through_c(const std::string& file) {
  for (const auto& c : test::read_cases(test::cases_dir() + "/" + file, true)) {
    const CVobjArray array = vorn_parse(c.input.c_str());
    ASSERT_NE(array.ptr, nullptr) << c.where;
    std::vector<std::string> problems;
    const std::vector<Vobj> got = test::objects_of(array, problems);
    vorn_free_array(array);
    for (const auto& p : problems) ADD_FAILURE() << c.where << ": " << p;
    if (const std::string report = test::mismatch(c, got); !report.empty()) ADD_FAILURE() << report;
  }
}

TEST(CInterface, Conformance) { expect_cases_through_c("conformance.txt"); }
TEST(CInterface, Regressions) { expect_cases_through_c("regressions.txt"); }

TEST(CInterface, RecordLayout) {
  EXPECT_EQ(sizeof(CVobj), 24u);
  EXPECT_EQ(sizeof(CVobjArray), 16u);
  EXPECT_EQ(offsetof(CImageVideoURLData, url), 0u);
  EXPECT_EQ(offsetof(CImageVideoURLData, alt), sizeof(char*));
  EXPECT_EQ(offsetof(CHeaderData, level), 0u);
}

TEST(CInterface, RejectsNullAndIllFormedInput) {
  const char* rejected[] = {
      "\x80",             // lone continuation byte
      "\xC0\xAF",         // overlong
      "\xED\xA0\x80",     // encoded surrogate
      "ok\xE2",           // three-byte lead at the very end
      "\xF4\x90\x80\x80", // above U+10FFFF
  };
  for (const char* text : rejected) {
    const CVobjArray a = vorn_parse(text);
    EXPECT_EQ(a.ptr, nullptr) << test::quote(text);
    EXPECT_EQ(a.len, 0u) << test::quote(text);
    vorn_free_array(a);
  }
  const CVobjArray null = vorn_parse(nullptr);
  EXPECT_EQ(null.ptr, nullptr);
  EXPECT_EQ(null.len, 0u);
  vorn_free_array(null);
}

TEST(CInterface, OnlyBytesBeforeTheFirstNulCount) {
  const char text[] = {'a', '\0', '\xFF', '\0'};
  const CVobjArray a = vorn_parse(text);
  ASSERT_EQ(a.len, 2u);
  EXPECT_EQ(a.ptr[0].vobj_type, unsigned{CVobjType_CHAR});
  EXPECT_STREQ(a.ptr[0].data.value.text, "a");
  EXPECT_EQ(a.ptr[1].vobj_type, unsigned{CVobjType_NL});
  vorn_free_array(a);
}

// vorn_parse finds the end of the text and checks it a block at a time.
// Whatever straddles a block edge (a character, a broken sequence, the NUL
// itself, a byte after it) must be judged as in one whole text, and every
// character must still reach its record whole.
TEST(CInterface, LongTextsAreJudgedWholeAcrossBlockEdges) {
  const std::string_view pieces[] = {"\xC3\xA9",
                                     "\xE4\xB8\xAD",
                                     "\xF0\x9F\x98\x80",
                                     "\x80",
                                     "\xE2\x82",
                                     "\xF0\x9F\x98",
                                     "\xF8",
                                     "\xF0\x90\x80\x80\x80",
                                     std::string_view("\0\xFF", 2)};
  for (const std::size_t edge : {std::size_t{16384}, std::size_t{32768}}) {
    for (std::size_t at = edge - 5; at <= edge + 5; ++at) {
      for (const std::string_view piece : pieces) {
        const std::string text = std::string(at, 'a') + std::string(piece) + "bcd";
        const std::string_view doc(text.c_str());  // up to the first NUL
        const CVobjArray a = vorn_parse(text.c_str());
        if (utf8_first_invalid(doc) != std::string_view::npos) {
          EXPECT_EQ(a.ptr, nullptr) << test::quote(std::string(piece)) << " at " << at;
        } else {
          ASSERT_NE(a.ptr, nullptr) << test::quote(std::string(piece)) << " at " << at;
          std::string joined;
          for (uintptr_t i = 0; i < a.len; ++i) {
            if (a.ptr[i].vobj_type == CVobjType_CHAR) joined += a.ptr[i].data.value.text;
          }
          EXPECT_EQ(joined, doc) << test::quote(std::string(piece)) << " at " << at;
        }
        vorn_free_array(a);
      }
    }
  }
}

// vorn_parse sizes its array from a guess and grows it; the tool sizes it
// to the bound. Texts from far fewer objects than the guess to as many as
// the bound allows, at sizes around where the array grows, give the same
// records both ways, and the parser's objects.
TEST(CInterface, ArraySizedByGuessOrBoundHoldsTheSameRecords) {
  const std::string_view units[] = {"a", "\n", "\r", "\r\n", "*a*", "\\*", "\xF0\x9F\x98\x80", "[x](y)",
                                    "`the whole line as one span", "# h\n", "```\ncode\n```\n"};
  for (const std::string_view unit : units) {
    for (const std::size_t count : {1u, 40u, 63u, 64u, 65u, 100u, 390u, 391u, 1000u, 5000u}) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i) text += unit;
      const CVobjArray guessed = vorn_parse(text.c_str());
      const CVobjArray bounded = c_api::parse_valid(text, c_api::ArraySizing::bound);
      std::vector<std::string> problems;
      const std::vector<Vobj> a = test::objects_of(guessed, problems);
      const std::vector<Vobj> b = test::objects_of(bounded, problems);
      vorn_free_array(guessed);
      vorn_free_array(bounded);
      EXPECT_TRUE(problems.empty()) << test::quote(text);
      EXPECT_EQ(a, parse(text)) << test::quote(std::string(unit)) << " x " << count;
      EXPECT_EQ(b, a) << test::quote(std::string(unit)) << " x " << count;
    }
  }
}

// The array starts at a guess and grows when the objects outnumber it. A
// text sparse at first and dense later passes the guess late, far into the
// text, and its records are still the parser's objects.
TEST(CInterface, ArrayGrowsForTextsThatGetDenser) {
  const std::string_view sparse[] = {"`the whole line as one span`\n", "```\ncode\n```\n",
                                     "# h\n"};
  const std::string_view dense[] = {"a", "\xF0\x9F\x98\x80", "\n", "\\*"};
  for (const std::string_view head : sparse) {
    for (const std::string_view unit : dense) {
      for (const std::size_t count : {10u, 100u, 1000u}) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += head;
        for (std::size_t i = 0; i < 40 * count; ++i) text += unit;
        const CVobjArray a = vorn_parse(text.c_str());
        std::vector<std::string> problems;
        const std::vector<Vobj> got = test::objects_of(a, problems);
        vorn_free_array(a);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(got, parse(text)) << test::quote(std::string(head)) << " then "
                                    << test::quote(std::string(unit)) << " x " << count;
      }
    }
  }
}

// vorn_free_array lets go of the last record that owns blocks after the
// array. Whatever the records at the end own, everything goes exactly once
// (checked under the sanitizers).
TEST(CInterface, FreeReleasesEveryBlockWhateverTheLastRecordOwns) {
  for (const char* text : {"a", "a\n", "a\n\n\n", "\n\n", "___\n", "a\n___\n\n", "[a](b)",
                           "# h", "```\nc\n```\n\n", "\xE2\x82\xAC"}) {
    const CVobjArray a = vorn_parse(text);
    ASSERT_NE(a.ptr, nullptr) << text;
    vorn_free_array(a);
  }
  // The last string taken by the caller, NULL left behind.
  CVobjArray a = vorn_parse("x *y*\n");
  for (uintptr_t i = a.len; i-- > 0;) {
    if (a.ptr[i].data.tag == CDataTag_Text) {
      std::free(a.ptr[i].data.value.text);
      a.ptr[i].data.value.text = nullptr;
      break;
    }
  }
  vorn_free_array(a);
}

TEST(CInterface, EmptyDocumentIsNotRejected) {
  const CVobjArray a = vorn_parse("");
  EXPECT_NE(a.ptr, nullptr);
  EXPECT_EQ(a.len, 0u);
  vorn_free_array(a);
}

TEST(CInterface, PayloadsAndTags) {
  const CVobjArray a = vorn_parse("## C\n![A](U)\n~~s~~ é\n___\n");
  ASSERT_GE(a.len, 4u);
  const CVobj& header = a.ptr[0];
  EXPECT_EQ(header.vobj_type, 13u);
  EXPECT_EQ(header.data.tag, 5u);
  EXPECT_EQ(header.data.value.header->level, 2u);
  EXPECT_STREQ(header.data.value.header->content, "C");

  const CVobj* image = nullptr;
  const CVobj* strike = nullptr;
  const CVobj* e_acute = nullptr;
  const CVobj* rule = nullptr;
  for (uintptr_t i = 0; i < a.len; ++i) {
    const CVobj& r = a.ptr[i];
    if (r.vobj_type == CVobjType_IMAGE) image = &r;
    if (r.vobj_type == CVobjType_STRIKETHROUGH) strike = &r;
    if (r.vobj_type == CVobjType_CHAR && std::strlen(r.data.value.text) == 2) e_acute = &r;
    if (r.vobj_type == CVobjType_HR) rule = &r;
  }
  ASSERT_TRUE(image && strike && e_acute && rule);
  EXPECT_EQ(image->data.tag, 3u);
  EXPECT_STREQ(image->data.value.image_video->url, "U");
  EXPECT_STREQ(image->data.value.image_video->alt, "A");
  EXPECT_EQ(strike->data.tag, 2u);
  EXPECT_STREQ(strike->data.value.text, "s");
  EXPECT_EQ(std::memcmp(e_acute->data.value.text, "\xC3\xA9", 3), 0);
  EXPECT_EQ(rule->data.tag, 0u);
  EXPECT_EQ(rule->data.value.text, nullptr);
  vorn_free_array(a);
}

// A string holding a NUL cannot be told from a shorter one in C: it becomes
// empty, and only that field of the object does.
TEST(CInterface, ConvertVobjNulRule) {
  using namespace std::string_literals;
  CVobj t = c_api::convert_vobj(Vobj{VobjType::BOLD, Text{"a\0b"s}});
  EXPECT_EQ(t.data.tag, 2u);
  EXPECT_STREQ(t.data.value.text, "");
  c_api::free_record(t);

  CVobj link = c_api::convert_vobj(Vobj{VobjType::URL, ImageVideoUrl{"x\0"s, "u"}});
  EXPECT_EQ(link.data.tag, 3u);
  EXPECT_STREQ(link.data.value.image_video->alt, "");
  EXPECT_STREQ(link.data.value.image_video->url, "u");
  c_api::free_record(link);

  CVobj ch = c_api::convert_vobj(Vobj{VobjType::CHAR, Char{"é"}});
  EXPECT_EQ(ch.data.tag, 1u);
  EXPECT_STREQ(ch.data.value.text, "é");
  c_api::free_record(ch);

  CVobj code = c_api::convert_vobj(Vobj{VobjType::CODEBLOCK, CodeBlock{"plain", "x\n"}});
  EXPECT_EQ(code.vobj_type, 10u);
  EXPECT_STREQ(code.data.value.code_block->language, "plain");
  EXPECT_STREQ(code.data.value.code_block->code, "x\n");
  c_api::free_record(code);
}

TEST(CInterface, FreeSkipsStolenStringsAndNullPayloads) {
  CVobjArray a = vorn_parse("# h\n[a](b) *i*\n```\nc\n```\n");
  ASSERT_GT(a.len, 0u);
  for (uintptr_t i = 0; i < a.len; ++i) {
    CVobj& r = a.ptr[i];
    // Take every other string: the caller frees it and leaves NULL behind.
    if ((r.data.tag == CDataTag_Char || r.data.tag == CDataTag_Text) && i % 2 == 0) {
      std::free(r.data.value.text);
      r.data.value.text = nullptr;
    } else if (r.data.tag == CDataTag_ImageVideoURL) {
      std::free(r.data.value.image_video->url);
      r.data.value.image_video->url = nullptr;
    } else if (r.data.tag == CDataTag_CodeBlock) {
      std::free(r.data.value.code_block->code);
      r.data.value.code_block->code = nullptr;
    } else if (r.data.tag == CDataTag_Header) {
      std::free(r.data.value.header->content);
      r.data.value.header->content = nullptr;
    }
  }
  vorn_free_array(a);  // must neither crash nor leak (checked under the sanitizers)

  // Hand-made records: unknown tags and NULL data pointers are skipped.
  auto* records = static_cast<CVobj*>(std::malloc(5 * sizeof(CVobj)));
  const unsigned tags[] = {0, 3, 4, 5, 9};
  for (int i = 0; i < 5; ++i) {
    records[i].vobj_type = 99;
    records[i].data.tag = tags[i];
    records[i].data.value.text = nullptr;
  }
  vorn_free_array(CVobjArray{records, 5});
}

TEST(CInterface, FreeIgnoresEmptyArrays) {
  vorn_free_array(CVobjArray{nullptr, 0});
  vorn_free_array(CVobjArray{nullptr, 12345});
  CVobj on_stack{};
  vorn_free_array(CVobjArray{&on_stack, 0});
}

}  // namespace
}  // namespace vorn
