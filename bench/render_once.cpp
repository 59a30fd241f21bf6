// render_once: renders one file once, in one format and reading, and prints
// the output's size: a fixed amount of work for instruction counts under
// callgrind, which do not drift with the machine as times do.
//
//   render_once FILE html|json|text display|exact|none
//   (none: read the file and stop, to count what reading it costs)

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vorn/render.hpp>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: render_once FILE html|json|text display|exact|none\n", stderr);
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
  const vorn::RenderResult r = vorn::render(text, options, [&size](std::string_view s) { size += s.size(); });
  std::printf("%zu\n", size);
  return r.status == vorn::RenderStatus::ok ? 0 : 1;
}
