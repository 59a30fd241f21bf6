// The driver's record writer on hand-made records: what the parser never
// yields (unknown type codes) and values larger than the output buffer.

#include <gtest/gtest.h>

#include <string>

#include "record_stream.hpp"
#include "record_writer.hpp"
#include "vorn.h"

namespace {

// The context is the std::string whose address write() hands to the buffer.
bool append(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
  return true;
}

// The flush has to come before the return, so that bytes still held in the buffer reach the
// string.
std::string write(CVobj* records, uintptr_t len) {
  std::string stream;
  vorn::cli::OutputBuffer out(&append, &stream);
  vorn::cli::write_records(CVobjArray{records, len}, out);
  out.flush();
  return stream;
}

// The record only points at the text, so the caller's array must outlive it.
CVobj text_record(unsigned type, char* text) {
  CVobj r{};
  r.vobj_type = type;
  r.data.tag = CDataTag_Text;
  r.data.value.text = text;
  return r;
}

TEST(RecordWriter, UnknownTypesLeaveNoTrace) {
  char s[] = "s";
  CVobj records[] = {text_record(CVobjType_BOLD, s), text_record(17, s), text_record(255, s),
                     text_record(CVobjType_STRIKETHROUGH, s)};
  EXPECT_EQ(write(records, 4), "TYPE=BOLD\nTEXT=cw==\n\nTYPE=STRIKETHROUGH\nTEXT=cw==\n\n");
  // These are just the two unknown records: not even an empty line may be written for them.
  EXPECT_EQ(write(records + 1, 2), "");
}

// Base64 makes 4 characters of every 3 bytes, so the encoded value is longer still than the size
// given here.
TEST(RecordWriter, ValuesLargerThanTheBufferPassWhole) {
  for (std::size_t size : {vorn::cli::OutputBuffer::capacity - 7, 3 * vorn::cli::OutputBuffer::capacity + 1}) {
    std::string text(size, 'x');
    // Puts a letter that depends on the position at every 997th byte ('a' at 0, 'j' at 997), so
    // that a lost or repeated chunk is likely to show in the comparison.
    for (std::size_t i = 0; i < size; i += 997) text[i] = static_cast<char>('a' + i % 26);
    CVobj records[] = {text_record(CVobjType_NOTE, text.data()), text_record(CVobjType_EMOJI, text.data())};
    const std::vector<vorn::Vobj> back = vorn::test::read_records(write(records, 2));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (vorn::Vobj{vorn::VobjType::NOTE, vorn::Text{text}})) << size;
    EXPECT_EQ(back[1], (vorn::Vobj{vorn::VobjType::EMOJI, vorn::Text{text}})) << size;
  }
}

TEST(RecordWriter, HeaderLevelIsDecimal) {
  char content[] = "";
  CHeaderData header{2, content};
  CVobj r{};
  r.vobj_type = CVobjType_HEADER;
  r.data.tag = CDataTag_Header;
  r.data.value.header = &header;
  // The level appears as a digit, and empty content encodes to nothing after TEXT=.
  EXPECT_EQ(write(&r, 1), "TYPE=HEADER\nLEVEL=2\nTEXT=\n\n");
}

}  // namespace
