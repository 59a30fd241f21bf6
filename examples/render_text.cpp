// render_text: the plain text of the document on standard input, as a search
// index or a notification preview would take it, through <vorn/render.hpp>.
#include <iostream>
#include <iterator>
#include <string>
#include <vorn/render.hpp>

int main() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  vorn::RenderOptions options;
  options.format = vorn::RenderFormat::text;
  const vorn::RenderResult r =
      vorn::render(text, options, [](std::string_view s) { return bool(std::cout.write(s.data(), s.size())); });
  if (r.status == vorn::RenderStatus::invalid_input) {
    std::cerr << "render_text: not UTF-8 (or a NUL byte) at byte " << r.invalid_at << "\n";
  }
  return r.status == vorn::RenderStatus::ok ? 0 : 1;
}
