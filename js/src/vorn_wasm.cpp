// The entry points of the WebAssembly module, for the JavaScript wrapper: a
// render call returns its output in a block of the module's memory that the
// caller reads and gives back. The module keeps no state between calls.

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vorn/check.hpp>
#include <vorn/render.hpp>

#include "wasm_output.hpp"

namespace {

using vorn_wasm::Growing;
using vorn_wasm::Result;

// Makes JSON Lines that follow a "[" in `out` one JSON array: a line feed
// never stands inside a JSON string, so each one ends an element and
// becomes the comma after it (the last one, the bracket). False when memory
// ran out.
bool lines_to_array(Growing& out) {
  for (std::size_t i = 1; i < out.size; ++i) {
    if (out.data[i] == '\n') out.data[i] = ',';
  }
  if (out.size > 1) {
    out.data[out.size - 1] = ']';
    return true;
  }
  return Growing::write(&out, "]", 1);
}

}  // namespace

extern "C" {

__attribute__((used)) void* vjs_alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
__attribute__((used)) void vjs_free(void* p) { std::free(p); }

// Flags: 1 standalone, 2 sourcepos, 4 unsafe, 8 positions in UTF-16 code
// units (the text came from a JavaScript string), 16 the exact reading, 32 text with links'
// addresses, 64 json with plain characters merged into TEXT objects. Format: 0 html, 1 json,
// 2 text, 3 the JSON lines as one JSON array, for JSON.parse. A null `lang`
// leaves the default.
__attribute__((used)) Result* vjs_render(const char* text, std::size_t size, int format, int flags,
                                         const char* title, std::size_t title_size, const char* css,
                                         std::size_t css_size, const char* lang,
                                         std::size_t lang_size) {
  auto* result = static_cast<Result*>(std::malloc(sizeof(Result)));
  if (result == nullptr) return nullptr;
  vorn::RenderOptions options;
  const bool array = format == 3;
  options.format = format == 1 || array ? vorn::RenderFormat::json
                   : format == 2        ? vorn::RenderFormat::text
                                        : vorn::RenderFormat::html;
  options.standalone = (flags & 1) != 0;
  options.sourcepos = (flags & 2) != 0;
  options.unsafe = (flags & 4) != 0;
  if ((flags & 8) != 0) options.positions = vorn::PositionUnit::utf16;
  options.exact = (flags & 16) != 0;
  options.links = (flags & 32) != 0;
  options.merge_text = (flags & 64) != 0;
  if (lang != nullptr) options.lang = std::string_view(lang, lang_size);
  options.title = std::string_view(title, title_size);
  options.css = std::string_view(css, css_size);
  Growing out;
  // A first guess at the output's size saves most of the doublings.
  if (size > 0 && (out.data = static_cast<char*>(std::malloc(size + size / 4 + 64))) != nullptr) {
    out.capacity = size + size / 4 + 64;
  }
  if (array && !Growing::write(&out, "[", 1)) {
    *result = Result{2, 0, out.data, 0};
    return result;
  }
  // A string was checked for lone surrogates before it was encoded, so its
  // UTF-8 is well-formed: only a NUL can still be refused.
  const std::string_view input(text, size);
  const vorn::RenderSink sink{&out, &Growing::write};
  vorn::RenderResult r = (flags & 8) != 0 ? vorn::render_well_formed(input, options, sink)
                                          : vorn::render(input, options, sink);
  if (array && r.status == vorn::RenderStatus::ok && !lines_to_array(out)) r.status = vorn::RenderStatus::write_failed;
  *result = Result{0, 0, out.data, static_cast<std::uint32_t>(out.size)};
  if (r.status == vorn::RenderStatus::invalid_input) {
    result->status = 1;
    result->invalid_at = static_cast<std::uint32_t>(r.invalid_at);
  } else if (r.status == vorn::RenderStatus::write_failed) {
    result->status = 2;
  } else if (r.status == vorn::RenderStatus::invalid_lang) {
    result->status = 3;
  }
  return result;
}

// The writer's checks: the findings as one JSON array, positions in UTF-16
// code units with flag 8 (the text came from a JavaScript string), else in
// bytes. `ignored`: a bit a check code not to report.
__attribute__((used)) Result* vjs_check(const char* text, std::size_t size, int flags, std::uint32_t ignored) {
  auto* result = static_cast<Result*>(std::malloc(sizeof(Result)));
  if (result == nullptr) return nullptr;
  const std::string_view input(text, size);
  *result = Result{0, 0, nullptr, 0};
  if (const std::size_t bad = vorn::find_invalid(input); bad != std::string_view::npos) {
    *result = Result{1, static_cast<std::uint32_t>(bad), nullptr, 0};
    return result;
  }
  vorn::CheckOptions options;
  options.ignored = ignored;
  const std::string lines = vorn::findings_json(
      input, vorn::check(input, options), (flags & 8) != 0 ? vorn::PositionUnit::utf16 : vorn::PositionUnit::bytes);
  Growing out;
  const bool ok = Growing::write(&out, "[", 1) && Growing::write(&out, lines.data(), lines.size()) &&
                  lines_to_array(out);
  *result = Result{ok ? 0u : 2u, 0, out.data, static_cast<std::uint32_t>(out.size)};
  return result;
}

__attribute__((used)) void vjs_free_result(Result* result) {
  if (result == nullptr) return;
  std::free(result->data);
  std::free(result);
}

// Bytes of the module's heap in use: what a leak would make grow.
__attribute__((used)) std::size_t vjs_heap_in_use() { return mallinfo().uordblks; }

}  // extern "C"
