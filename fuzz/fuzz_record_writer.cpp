// The driver's record writer on the records of any well-formed text: the
// stream must read back into exactly the objects of the document, so every
// value line decodes to its record's bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record_stream.hpp"
#include "record_writer.hpp"
#include "vorn.h"
#include "vorn_core.hpp"

namespace {

bool append(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const CVobjArray array = vorn_parse(text.c_str());
  if (array.ptr == nullptr) return 0;

  std::string stream;
  {
    vorn::cli::OutputBuffer out(&append, &stream);
    vorn::cli::write_records(array, out);
    out.flush();
  }
  vorn_free_array(array);

  std::vector<vorn::Vobj> read_back;
  try {
    read_back = vorn::test::read_records(stream);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unreadable record stream: %s\n", e.what());
    std::abort();
  }
  if (read_back != vorn::parse(text.c_str())) {
    std::fprintf(stderr, "record stream does not match the document\n");
    std::abort();
  }
  return 0;
}
