// render_once: renders one file once, in one format and reading, and prints
// the output's size: a fixed amount of work for instruction counts under
// callgrind, which do not drift with the machine as times do.
//
//   render_once FILE html|json|text display|exact|none [PIECE[t]]
//   (none: read the file and stop, to count what reading it costs; PIECE:
//   through the stream renderer in pieces of that many bytes; t: with the
//   tail read after every piece, as a live view reads it)

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vorn/render.hpp>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs("usage: render_once FILE html|json|text display|exact|none [PIECE[t]]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string_view format = argv[2], reading = argv[3];
  if (reading == "none") return 0;
  vorn::RenderOptions options;
  options.format = format == "json"   ? vorn::RenderFormat::json
                   : format == "text" ? vorn::RenderFormat::text
                                      : vorn::RenderFormat::html;
  options.exact = reading == "exact";
  std::size_t size = 0;
  auto count = [&size](std::string_view s) { size += s.size(); };
  vorn::RenderResult r;
  if (argc == 5) {
    std::size_t digits = 0;
    const std::size_t piece = std::stoul(argv[4], &digits);
    const bool tails = std::string_view(argv[4]).substr(digits) == "t";
    vorn::RenderStream stream(options, count);
    std::size_t tail_bytes = 0;
    for (std::size_t at = 0; at < text.size() && r.status == vorn::RenderStatus::ok; at += piece) {
      r = stream.push(std::string_view(text).substr(at, piece));
      if (tails) tail_bytes += stream.tail().size();
    }
    if (tails) std::printf("tails: %zu bytes\n", tail_bytes);
    if (r.status == vorn::RenderStatus::ok) r = stream.finish();
  } else {
    r = vorn::render(text, options, count);
  }
  std::printf("%zu\n", size);
  return r.status == vorn::RenderStatus::ok ? 0 : 1;
}
