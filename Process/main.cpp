// vorn: reads a markup document on standard input and writes its objects as
// records on standard output. Takes no options.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "../build/x86/vorn.h"
#include "../c_interface/c_records.hpp"
#include "../core/src/lib/utf8.hpp"
#include "read_input.hpp"
#include "record_writer.hpp"
#include "write_all.hpp"

namespace {

int fail(const std::string& message) {
  std::fputs(("vorn: " + message + "\n").c_str(), stderr);
  return 1;
}

// Standard output as the sink of the output buffer; keeps the first error.
struct StdoutSink {
  int error = 0;

  static bool write(void* context, std::string_view bytes) {
    auto* self = static_cast<StdoutSink*>(context);
    self->error = vorn::cli::write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    return self->error == 0;
  }
};

// Why the input cannot be parsed, or an empty string when it can.
std::string reject_reason(std::string_view text) {
  const std::size_t bad = vorn::find_invalid(text);
  if (bad == std::string_view::npos) return {};
  if (text[bad] == '\0') return "input holds a NUL byte at byte offset " + std::to_string(bad);
  return "input is not valid UTF-8 at byte offset " + std::to_string(bad);
}

int run() {
  const vorn::cli::Input input = vorn::cli::read_all(STDIN_FILENO);
  if (input.error == ENOMEM) return fail("out of memory reading standard input");
  if (input.error != 0) {
    return fail(std::string("cannot read standard input: ") + std::strerror(input.error));
  }
  const std::string_view text(input.data == nullptr ? "" : input.data, input.size);
  if (const std::string reason = reject_reason(text); !reason.empty()) {
    std::free(input.data);
    return fail(reason);
  }

  // The text was checked above: parse it without checking it again. One
  // document a process: its array sized to the bound, never grown.
  const CVobjArray array = vorn::c_api::parse_valid(text, vorn::c_api::ArraySizing::bound);
  // The records hold copies: the input is not needed any more.
  std::free(input.data);

  StdoutSink sink;
  vorn::cli::OutputBuffer out(&StdoutSink::write, &sink);
  vorn::cli::write_records(array, out);
  out.flush();
  vorn_free_array(array);
  if (out.failed()) {
    return fail(std::string("cannot write standard output: ") + std::strerror(sink.error));
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
