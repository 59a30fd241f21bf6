// The three renderers, each a full pass over a text already known to be
// well-formed UTF-8 without NUL bytes.
#pragma once

#include <string_view>
#include <vorn/render.hpp>

#include "output.hpp"

namespace vorn::render_detail {

void render_html(std::string_view text, const RenderOptions& options, Output& out);
void render_json(std::string_view text, const RenderOptions& options, Output& out);
void render_text(std::string_view text, Reading reading, Output& out);

}  // namespace vorn::render_detail
