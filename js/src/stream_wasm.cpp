// The stream renderer's entry points in the WebAssembly module. One box per
// stream holds the stream, a buffer the wrapper writes each piece into, the
// output the last push committed, and the result the wrapper reads by
// offset: one call per piece, nothing allocated per piece once the buffers
// have grown.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vorn/render.hpp>

#include "positions.hpp"  // the renderers' own, found through -I render

namespace {

struct Bytes {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  // Room for `n` bytes from the start; false when memory runs out.
  bool reserve(std::size_t n) {
    if (n <= capacity) return true;
    std::size_t want = capacity == 0 ? 256 : capacity;
    while (want < n) want *= 2;
    char* bigger = static_cast<char*>(std::realloc(data, want));
    if (bigger == nullptr) return false;
    data = bigger;
    capacity = want;
    return true;
  }
  static bool append(void* context, const char* bytes, std::size_t n) {
    auto* b = static_cast<Bytes*>(context);
    if (!b->reserve(b->size + n)) return false;
    std::memcpy(b->data + b->size, bytes, n);
    b->size += n;
    return true;
  }
};

// What a call hands back; the wrapper reads the eight fields by offset.
// Consecutive tails mostly differ only in a few bytes before their closing
// tags (the unfinished line grew by a token): the result gives only the
// bytes between what the tail shares with the one before at its start and
// at its end, and how many UTF-16 units those shared parts are, so that the
// wrapper decodes a token's bytes instead of the whole tail.
struct StreamResult {
  std::uint32_t status;  // 0 ok, 1 ill-formed input or NUL, 2 out of memory, 4 closed
  std::uint32_t invalid_at;
  const char* committed;
  std::uint32_t committed_size;
  const char* tail;  // the tail's bytes between the shared parts
  std::uint32_t tail_size;
  std::uint32_t kept_units;  // the shared start, in UTF-16 code units
  std::uint32_t end_units;   // the shared end, likewise
};

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::uint32_t utf16_units(std::string_view s) {
  return static_cast<std::uint32_t>(
      vorn::render_detail::PositionCounter::units_in(s, vorn::PositionUnit::utf16));
}

struct Box {
  explicit Box(const vorn::RenderOptions& options)
      : stream(options, vorn::RenderSink{&committed, &Bytes::append}) {}
  ~Box() {
    std::free(input.data);
    std::free(committed.data);
    std::free(shown.data);
  }
  Bytes input;
  Bytes committed;
  Bytes shown;  // the tail the last result gave
  std::uint32_t shown_units = 0;  // its length in UTF-16 code units
  vorn::RenderStream stream;
  StreamResult result{};
};

StreamResult* report(Box* box, vorn::RenderResult r, bool with_tail) {
  StreamResult& out = box->result;
  out = StreamResult{0, 0, box->committed.data, static_cast<std::uint32_t>(box->committed.size), "",
                     0, 0, 0};
  switch (r.status) {
    case vorn::RenderStatus::invalid_input:
      out.status = 1;
      out.invalid_at = static_cast<std::uint32_t>(r.invalid_at);
      return &out;
    case vorn::RenderStatus::write_failed:
      out.status = 2;
      return &out;
    case vorn::RenderStatus::closed:
      out.status = 4;
      return &out;
    default:
      break;
  }
  if (with_tail) {
    const std::string_view tail = box->stream.tail();
    const std::string_view before(box->shown.data == nullptr ? "" : box->shown.data,
                                  box->shown.size);
    const std::size_t most = std::min(tail.size(), before.size());
    std::size_t kept = 0;
    for (; most - kept >= 8; kept += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, tail.data() + kept, 8);
      std::memcpy(&b, before.data() + kept, 8);
      if (a != b) break;
    }
    while (kept < most && tail[kept] == before[kept]) ++kept;
    // Never half a character: the shared parts end and start on whole ones.
    while (kept > 0 && kept < tail.size() && continues(tail[kept])) --kept;
    std::size_t same = 0;  // bytes shared at the end, after what is kept
    for (; most - kept - same >= 8; same += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, tail.data() + tail.size() - same - 8, 8);
      std::memcpy(&b, before.data() + before.size() - same - 8, 8);
      if (a != b) break;
    }
    while (same < most - kept && tail[tail.size() - 1 - same] == before[before.size() - 1 - same])
      ++same;
    while (same > 0 && continues(tail[tail.size() - same])) --same;
    out.tail = tail.data() + kept;
    out.tail_size = static_cast<std::uint32_t>(tail.size() - kept - same);
    // The shared start's units from the last tail's own count: only the
    // bytes between the shared parts are counted, not the whole line again.
    out.end_units = utf16_units(tail.substr(tail.size() - same));
    out.kept_units = box->shown_units - out.end_units -
                     utf16_units(before.substr(kept, before.size() - kept - same));
    box->shown_units = out.kept_units + utf16_units(tail.substr(kept, out.tail_size)) + out.end_units;
    box->shown.size = 0;
    if (!Bytes::append(&box->shown, tail.data(), tail.size())) out.status = 2;
  }
  return &out;
}

}  // namespace

extern "C" {

// Flags as for vjs_render: 2 sourcepos, 4 unsafe, 8 positions in UTF-16
// code units, 16 the exact reading, 32 text with links' addresses. Format:
// 0 html, 1 json, 2 text.
__attribute__((used)) Box* vjs_stream_new(int format, int flags) {
  vorn::RenderOptions options;
  options.format = format == 1   ? vorn::RenderFormat::json
                   : format == 2 ? vorn::RenderFormat::text
                                 : vorn::RenderFormat::html;
  options.sourcepos = (flags & 2) != 0;
  options.unsafe = (flags & 4) != 0;
  if ((flags & 8) != 0) options.positions = vorn::PositionUnit::utf16;
  options.exact = (flags & 16) != 0;
  options.links = (flags & 32) != 0;
  options.merge_text = (flags & 64) != 0;
  void* memory = std::malloc(sizeof(Box));
  if (memory == nullptr) return nullptr;
  return new (memory) Box(options);
}

// Room for the next piece's `size` bytes, or null.
__attribute__((used)) char* vjs_stream_room(Box* box, std::size_t size) {
  return box->input.reserve(size == 0 ? 1 : size) ? box->input.data : nullptr;
}

// Pushes the `size` bytes written into the room; with `with_tail`, the
// result holds the tail too.
__attribute__((used)) StreamResult* vjs_stream_push(Box* box, std::size_t size, int with_tail) {
  box->committed.size = 0;
  return report(box, box->stream.push(std::string_view(box->input.data, size)), with_tail != 0);
}

__attribute__((used)) StreamResult* vjs_stream_finish(Box* box) {
  box->committed.size = 0;
  return report(box, box->stream.finish(), false);
}

__attribute__((used)) void vjs_stream_free(Box* box) {
  if (box == nullptr) return;
  box->~Box();
  std::free(box);
}

}  // extern "C"
