// Prints one line per object of the document on standard input, from C++:
// the array is owned by a unique_ptr-like guard so it is released on every path.
#include <vorn.h>

#include <iostream>
#include <iterator>
#include <memory>
#include <span>
#include <string>

namespace {

struct FreeArray {
  void operator()(CVobjArray* a) const {
    vorn_free_array(*a);
    delete a;
  }
};

const char* const names[] = {"NL",    "CHAR",       "ITALIC",    "BOLD",   "EMPHASIS", "STRIKETHROUGH",
                             "UNDERLINE", "URL",    "EMOJI",     "INLINECODE", "CODEBLOCK", "IMAGE",
                             "VIDEO", "HEADER",     "HR",        "NOTE",   "WARNING"};

}  // namespace

int main() {
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  const std::unique_ptr<CVobjArray, FreeArray> doc(new CVobjArray(vorn_parse(text.c_str())));
  if (doc->ptr == nullptr) {
    std::cerr << "not UTF-8\n";
    return 1;
  }
  for (const CVobj& o : std::span(doc->ptr, doc->len)) {
    const CDataUnion& v = o.data.value;
    std::cout << names[o.vobj_type];
    switch (o.data.tag) {
      case CDataTag_Char:
      case CDataTag_Text: std::cout << " '" << v.text << "'"; break;
      case CDataTag_ImageVideoURL: std::cout << " '" << v.image_video->alt << "' -> " << v.image_video->url; break;
      case CDataTag_CodeBlock: std::cout << " (" << v.code_block->language << ") '" << v.code_block->code << "'"; break;
      case CDataTag_Header: std::cout << " " << v.header->level << " '" << v.header->content << "'"; break;
    }
    std::cout << '\n';
  }
}
