// The C entry points of libvorn-render, over the C++ renderers.

#define VORN_RENDER_BUILDING 1
#include "vorn_render.h"

#include <vorn/render.hpp>

namespace {

struct CallbackSink {
  vorn_render_write write;
  void* context;
  static bool call(void* self, const char* bytes, std::size_t size) {
    auto* s = static_cast<CallbackSink*>(self);
    return s->write(s->context, bytes, size) == 0;
  }
};

}  // namespace

extern "C" int vorn_render(const char* text, size_t length, const vorn_render_options* options,
                           vorn_render_write write, void* context, size_t* invalid_at) {
  if (write == nullptr || (text == nullptr && length != 0)) return VORN_RENDER_BAD_ARGUMENT;
  vorn::RenderOptions o;
  if (options != nullptr) {
    switch (options->format) {
      case VORN_RENDER_HTML: o.format = vorn::RenderFormat::html; break;
      case VORN_RENDER_JSON: o.format = vorn::RenderFormat::json; break;
      case VORN_RENDER_TEXT: o.format = vorn::RenderFormat::text; break;
      default: return VORN_RENDER_BAD_ARGUMENT;
    }
    o.standalone = options->standalone != 0;
    o.title = options->title != nullptr ? options->title : "";
    o.css = options->css != nullptr ? options->css : "";
    o.sourcepos = options->sourcepos != 0;
    o.unsafe = options->unsafe != 0;
    o.lang = options->lang != nullptr ? options->lang : "";
    o.exact = options->exact != 0;
  }
  CallbackSink sink{write, context};
  const std::string_view doc = length == 0 ? std::string_view() : std::string_view(text, length);
  // Nothing in the renderers throws; a C callback cannot.
  const vorn::RenderResult r = vorn::render(doc, o, vorn::RenderSink{&sink, &CallbackSink::call});
  switch (r.status) {
    case vorn::RenderStatus::invalid_input:
      if (invalid_at != nullptr) *invalid_at = r.invalid_at;
      return VORN_RENDER_INVALID_INPUT;
    case vorn::RenderStatus::write_failed:
      return VORN_RENDER_WRITE_FAILED;
    case vorn::RenderStatus::invalid_lang:
      return VORN_RENDER_BAD_ARGUMENT;
    default:
      return VORN_RENDER_OK;
  }
}

extern "C" const char* vorn_render_version(void) { return VORN_RENDER_VERSION_STRING; }
