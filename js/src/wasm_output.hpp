// What the WebAssembly entry points hand back, and the output they grow in
// the module's heap: shared by the render, check and outline calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vorn_wasm {

// What a call hands back; the wrapper reads the four fields by offset.
struct Result {
  std::uint32_t status;      // 0 ok, 1 ill-formed input or NUL, 2 out of memory, 3 bad lang
  std::uint32_t invalid_at;  // with status 1: the byte offset
  char* data;                // the output, malloc'd
  std::uint32_t size;
};

// The output, grown by doubling in the module's heap.
struct Growing {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  static bool write(void* context, const char* bytes, std::size_t n) {
    auto* g = static_cast<Growing*>(context);
    if (n > g->capacity - g->size) {
      std::size_t want = g->capacity == 0 ? 4096 : g->capacity;
      while (want - g->size < n) want *= 2;
      char* bigger = static_cast<char*>(std::realloc(g->data, want));
      if (bigger == nullptr) return false;
      g->data = bigger;
      g->capacity = want;
    }
    std::memcpy(g->data + g->size, bytes, n);
    g->size += n;
    return true;
  }
};

}  // namespace vorn_wasm
