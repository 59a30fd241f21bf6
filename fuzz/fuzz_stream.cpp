// The stream renderer on any bytes, cut into pieces anywhere. The first
// byte picks the format and options, the second the cuts; the rest is the
// text. What the sink receives only grows and is always the start of the
// whole rendering; after a piece, committed output and tail are the
// rendering of the text so far (checked at a few dozen pieces, so that long
// inputs stay quick); at the end, the whole rendering. Ill-formed text stops
// the stream at the offset find_invalid gives, with only the rendering of
// what came before it committed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
  }
}

// The first `n` bytes of `text` without a character they cut off (whose
// lead byte announces more bytes than are there).
std::string_view whole_prefix(std::string_view text, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    if (c >= 0xC0 && vorn::utf8_char_length(c) > back) n -= back;
    break;
  }
  return text.substr(0, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned pick = data[0];
  std::uint32_t seed = data[1] + 1u;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  vorn::RenderOptions o;
  o.format = pick % 3 == 0   ? vorn::RenderFormat::html
             : pick % 3 == 1 ? vorn::RenderFormat::json
                             : vorn::RenderFormat::text;
  o.sourcepos = (pick & 4) != 0;
  o.exact = (pick & 8) != 0;
  o.unsafe = (pick & 16) != 0;
  o.standalone = (pick & 32) != 0;
  o.links = o.format == vorn::RenderFormat::text && o.standalone;  // text has no page
  o.merge_text = o.format == vorn::RenderFormat::json && o.standalone;  // nor has JSON
  o.positions = (pick & 64) != 0 ? vorn::PositionUnit::utf16 : vorn::PositionUnit::bytes;
  const std::size_t most = (pick & 128) != 0 ? 3 : 64;

  const std::size_t bad = vorn::find_invalid(text);
  const std::string_view valid = text.substr(0, std::min(bad, text.size()));
  const std::string whole = vorn::render_to_string(valid, o);
  std::string committed;
  vorn::RenderStream stream(o, [&committed](std::string_view s) { committed.append(s); });
  const std::size_t checks = text.size() / 48 + 1;  // about 48 checks in all
  std::size_t at = 0;
  std::size_t pieces = 0;
  vorn::RenderResult r;
  while (at < text.size() && r.status == vorn::RenderStatus::ok) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % most, text.size() - at);
    r = stream.push(text.substr(at, n));
    at += n;
    check(whole.starts_with(committed), "committed output is not the start of the whole rendering");
    if (r.status == vorn::RenderStatus::ok && ++pieces % checks == 0) {
      const std::string expected = vorn::render_to_string(whole_prefix(text, at), o);
      check(committed + std::string(stream.tail()) == expected,
            "committed + tail is not the rendering so far");
    }
  }
  if (r.status == vorn::RenderStatus::ok) r = stream.finish();
  if (bad != std::string_view::npos) {
    check(r.status == vorn::RenderStatus::invalid_input && r.invalid_at == bad,
          "ill-formed text not refused where find_invalid says");
    check(stream.finish().status == vorn::RenderStatus::invalid_input, "a stopped stream went on");
    return 0;
  }
  check(r.status == vorn::RenderStatus::ok, "the stream failed on well-formed text");
  check(committed == whole, "the stream's output is not the whole rendering");
  return 0;
}
