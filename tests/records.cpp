/*
 * Walks an array of C records and builds one parser object from each usable one, noting broken
 * promises as messages instead of stopping. The type code gives the tag a record should have, and
 * the union is read only once the record's own tag agrees. Records that can't be read are left
 * out, so the result may be shorter than the array.
 */
#include "records.hpp"

namespace vorn::test {

int tag_for_type(unsigned vobj_type) {
  switch (vobj_type) {
    case CVobjType_NL:
    case CVobjType_HR:
      return CDataTag_None;
    case CVobjType_CHAR:
      return CDataTag_Char;
    case CVobjType_URL:
    case CVobjType_IMAGE:
    case CVobjType_VIDEO:
      return CDataTag_ImageVideoURL;
    case CVobjType_CODEBLOCK:
      return CDataTag_CodeBlock;
    case CVobjType_HEADER:
      return CDataTag_Header;
    default:
      // Relies on the codes up to CVobjType_WARNING having no gaps: one that isn't listed above
      // counts as text.
      return vobj_type <= CVobjType_WARNING ? CDataTag_Text : -1;
  }
}

std::vector<Vobj> objects_of(const CVobjArray& array, std::vector<std::string>& problems) {
  std::vector<Vobj> out;
  for (uintptr_t i = 0; i < array.len; ++i) {
    const CVobj& r = array.ptr[i];
    const std::string where = "record " + std::to_string(i) + ": ";
    const int tag = tag_for_type(r.vobj_type);
    // The tag decides which union member is read below, so a mismatch ends this record before its
    // payload is touched.
    if (tag < 0 || static_cast<unsigned>(tag) != r.data.tag) {
      problems.push_back(where + "tag " + std::to_string(r.data.tag) + " for type " +
                         std::to_string(r.vobj_type));
      continue;
    }
    const auto type = static_cast<VobjType>(r.vobj_type);
    const CDataUnion& v = r.data.value;
    // A NULL string is reported but read as empty, so the object is still added and later records
    // keep their place.
    auto str = [&](const char* s) {
      if (s == nullptr) problems.push_back(where + "NULL string");
      return std::string(s == nullptr ? "" : s);
    };
    switch (r.data.tag) {
      case CDataTag_None:
        if (v.text != nullptr) problems.push_back(where + "payload on a None record");
        out.push_back({type, None{}});
        break;
      case CDataTag_Char:
        out.push_back({type, Char{str(v.text)}});
        break;
      case CDataTag_Text:
        out.push_back({type, Text{str(v.text)}});
        break;
      case CDataTag_ImageVideoURL:
        if (v.image_video == nullptr) {
          problems.push_back(where + "NULL image_video");
          // Inside the switch, continue goes on to the next record, so this one adds no object.
          continue;
        }
        out.push_back({type, ImageVideoUrl{str(v.image_video->alt), str(v.image_video->url)}});
        break;
      case CDataTag_CodeBlock:
        if (v.code_block == nullptr) {
          problems.push_back(where + "NULL code_block");
          continue;
        }
        out.push_back({type, CodeBlock{str(v.code_block->language), str(v.code_block->code)}});
        break;
      case CDataTag_Header:
        if (v.header == nullptr) {
          problems.push_back(where + "NULL header");
          continue;
        }
        // A level outside 1 to 3 is reported, yet the header is still added with it.
        if (v.header->level < 1 || v.header->level > 3) problems.push_back(where + "bad level");
        out.push_back({type, Header{static_cast<std::uint8_t>(v.header->level), str(v.header->content)}});
        break;
    }
  }
  return out;
}

}  // namespace vorn::test
