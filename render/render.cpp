// The entry point: refuse what is not UTF-8, then render in one pass.

#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

#include "output.hpp"
#include "renderers.hpp"

namespace vorn {

RenderResult render(std::string_view text, const RenderOptions& options, RenderSink sink) {
  if (const std::size_t bad = find_invalid(text); bad != std::string_view::npos) {
    return {RenderStatus::invalid_input, bad};
  }
  render_detail::Output out(sink);
  switch (options.format) {
    case RenderFormat::json:
      render_detail::render_json(text, options, out);
      break;
    case RenderFormat::text:
      render_detail::render_text(text, out);
      break;
    default:
      render_detail::render_html(text, options, out);
      break;
  }
  out.flush();
  return {out.failed() ? RenderStatus::write_failed : RenderStatus::ok, 0};
}

}  // namespace vorn
