// The entry points an editor's tools call: the document's markup as the
// renderers read it (every object but plain characters and line breaks, with
// its range), and the emoji names the renderers know.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "emoji.hpp"
#include "escape.hpp"
#include "line_state.hpp"
#include "output.hpp"
#include "positions.hpp"
#include "url.hpp"
#include "wasm_output.hpp"

namespace {

using vorn::Range;
using vorn::VobjType;
using vorn_wasm::Growing;
using vorn_wasm::Result;
namespace rd = vorn::render_detail;

bool append_to(void* context, const char* bytes, std::size_t n) {
  static_cast<std::string*>(context)->append(bytes, n);
  return true;
}

// Writes one JSON array of `[type, begin, end, detail]` elements, in the
// scan's order: `detail` is a header's level, a code block's language word,
// the address a link, image or video is written with (null when the
// renderer drops it), an emoji's character (null for a name it does not
// know), and 0 for the rest.
struct OutlineWriter : vorn::IgnoreObjects {
  std::string_view text;
  rd::Output& out;
  rd::PositionCounter position;
  bool first = true;

  OutlineWriter(std::string_view t, rd::Output& o, vorn::PositionUnit unit) : text(t), out(o), position(t, unit) {}

  // Plain characters in bulk, so that they cost the least: an outline skips them.
  void on_plain(std::string_view, Range, std::size_t) {}
  void on_escaped_run(std::string_view, Range, std::size_t) {}

  void start(VobjType type, Range r) {
    out.put(first ? "[" : ",[");
    first = false;
    out.put_number(static_cast<std::size_t>(type));
    out.put(',');
    out.put_number(position(r.begin));
    out.put(',');
    out.put_number(position(r.end));
    out.put(',');
  }
  void string(std::string_view s) {
    out.put('"');
    rd::put_json_chars(out, s);
    out.put('"');
  }

  void on_text(VobjType type, std::string_view content, Range r) {
    start(type, r);
    if (type == VobjType::EMOJI) {
      const std::string_view emoji = rd::find_emoji(content);
      if (emoji.empty()) {
        out.put("null");
      } else {
        string(emoji);
      }
    } else {
      out.put('0');
    }
    out.put(']');
  }
  void on_link(VobjType type, std::string_view alt, std::string_view url, Range r) {
    start(type, r);
    if (rd::link_url_kept(type, alt, url, vorn::Reading::display, false)) {
      std::string written;
      {
        rd::Output address(vorn::RenderSink{&written, &append_to});
        rd::put_link_url(address, type, alt, url, vorn::Reading::display, false);
        address.flush();
      }
      string(written);
    } else {
      out.put("null");
    }
    out.put(']');
  }
  void on_header(std::uint8_t level, std::string_view, Range r) {
    start(VobjType::HEADER, r);
    out.put_number(level);
    out.put(']');
  }
  void on_block(VobjType type, vorn::BlockText, Range r) {
    start(type, r);
    if (type == VobjType::CODEBLOCK) {
      string(rd::code_language(rd::line_at(text, r.begin)));
    } else {
      out.put('0');
    }
    out.put(']');
  }
  void on_rule(Range r) {
    start(VobjType::HR, r);
    out.put("0]");
  }
};

// `out` handed back in `result` (status 2 when memory ran out on the way).
Result* hand_back(Result* result, Growing& out, bool ok) {
  if (!ok) {
    std::free(out.data);
    *result = Result{2, 0, nullptr, 0};
  } else {
    *result = Result{0, 0, out.data, static_cast<std::uint32_t>(out.size)};
  }
  return result;
}

}  // namespace

extern "C" {

// The outline as one JSON array, positions in UTF-16 code units with flag 8
// (the text came from a JavaScript string), else in bytes.
__attribute__((used)) Result* vjs_outline(const char* text, std::size_t size, int flags) {
  auto* result = static_cast<Result*>(std::malloc(sizeof(Result)));
  if (result == nullptr) return nullptr;
  const std::string_view input(text, size);
  if (const std::size_t bad = vorn::find_invalid(input); bad != std::string_view::npos) {
    *result = Result{1, static_cast<std::uint32_t>(bad), nullptr, 0};
    return result;
  }
  Growing json;
  rd::Output out(vorn::RenderSink{&json, &Growing::write});
  OutlineWriter writer(input, out, (flags & 8) != 0 ? vorn::PositionUnit::utf16 : vorn::PositionUnit::bytes);
  out.put('[');
  vorn::scan_valid(input, writer, vorn::Reading::display);
  out.put(']');
  out.flush();
  return hand_back(result, json, !out.failed());
}

// Every emoji name the renderers know and its emoji, as one JSON array of
// `[name, emoji]` pairs sorted by name.
__attribute__((used)) Result* vjs_emoji_table() {
  auto* result = static_cast<Result*>(std::malloc(sizeof(Result)));
  if (result == nullptr) return nullptr;
  Growing json;
  rd::Output out(vorn::RenderSink{&json, &Growing::write});
  out.put('[');
  bool first = true;
  rd::for_each_emoji([&](std::string_view name, std::string_view emoji) {
    out.put(first ? "[\"" : ",[\"");
    first = false;
    out.put(name);
    out.put("\",\"");
    out.put(emoji);
    out.put("\"]");
  });
  out.put(']');
  out.flush();
  return hand_back(result, json, !out.failed());
}

}  // extern "C"
