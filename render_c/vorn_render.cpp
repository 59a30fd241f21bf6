// The C entry points of libvorn-render, over the C++ renderers.

#define VORN_RENDER_BUILDING 1
#include "vorn_render.h"

#include <new>
#include <vorn/render.hpp>

namespace {

// Bridges the C interface to the C++ renderers: C options become a RenderOptions, the C callback
// becomes a RenderSink, and each RenderResult becomes an integer code. The one-shot call keeps its
// sink on the stack, while a stream keeps it in the same heap object as the renderer that uses it.
// Push, tail and finish share the out_of_memory flag and turn std::bad_alloc into a code, so that
// it does not unwind into C callers.
struct CallbackSink {
  vorn_render_write write;
  void* context;
  // Static, so that its address fits a plain function pointer; the sink travels as `self`. The
  // sense flips here: C's 0 means go on, so a callback returning 5 yields false and stops the
  // output.
  static bool call(void* self, const char* bytes, std::size_t size) {
    auto* s = static_cast<CallbackSink*>(self);
    return s->write(s->context, bytes, size) == 0;
  }
};

// The C options as the C++ ones; false for an unknown format.
bool convert(const vorn_render_options* options, vorn::RenderOptions& o) {
  if (options == nullptr) return true;
  switch (options->format) {
    case VORN_RENDER_HTML:
      o.format = vorn::RenderFormat::html;
      break;
    case VORN_RENDER_JSON:
      o.format = vorn::RenderFormat::json;
      break;
    case VORN_RENDER_TEXT:
      o.format = vorn::RenderFormat::text;
      break;
    default:
      return false;
  }
  o.standalone = options->standalone != 0;
  o.title = options->title != nullptr ? options->title : "";
  o.css = options->css != nullptr ? options->css : "";
  o.sourcepos = options->sourcepos != 0;
  o.unsafe = options->unsafe != 0;
  o.lang = options->lang != nullptr ? options->lang : "";
  o.exact = options->exact != 0;
  o.links = options->links != 0;
  o.merge_text = options->merge_text != 0;
  return true;
}

// `*invalid_at` is written only for invalid input; with any other result the caller's variable
// keeps its old value.
int status_of(vorn::RenderResult r, size_t* invalid_at) {
  switch (r.status) {
    case vorn::RenderStatus::invalid_input:
      if (invalid_at != nullptr) *invalid_at = r.invalid_at;
      return VORN_RENDER_INVALID_INPUT;
    case vorn::RenderStatus::write_failed:
      return VORN_RENDER_WRITE_FAILED;
    case vorn::RenderStatus::invalid_lang:
      return VORN_RENDER_BAD_ARGUMENT;
    case vorn::RenderStatus::closed:
      return VORN_RENDER_CLOSED;
    // Statuses without a case above also land here, so a new failure status needs its own case or
    // C callers will see success.
    default:
      return VORN_RENDER_OK;
  }
}

}  // namespace

extern "C" int vorn_render(const char* text, size_t length, const vorn_render_options* options,
                           vorn_render_write write, void* context, size_t* invalid_at) {
  if (write == nullptr || (text == nullptr && length != 0)) return VORN_RENDER_BAD_ARGUMENT;
  vorn::RenderOptions o;
  if (!convert(options, o)) return VORN_RENDER_BAD_ARGUMENT;
  // Lives on this stack frame, which is enough because rendering ends before the return.
  CallbackSink sink{write, context};
  const std::string_view doc = length == 0 ? std::string_view() : std::string_view(text, length);
  // Nothing in the renderers throws; a C callback cannot.
  return status_of(vorn::render(doc, o, vorn::RenderSink{&sink, &CallbackSink::call}), invalid_at);
}

// A stream and its callback. The stream grows its buffers on the heap: when
// that fails, the stream stops for good (what it holds may be half-updated).
struct vorn_render_stream {
  // The stream is given the address of this object's own `sink`, so the object must stay where it
  // was built: copying or moving it would leave the stream pointing at the old sink.
  vorn_render_stream(vorn_render_write write, void* context, const vorn::RenderOptions& options)
      : sink{write, context}, stream(options, vorn::RenderSink{&sink, &CallbackSink::call}) {}
  // Declared before `stream`, hence built before it and destroyed after it.
  CallbackSink sink;
  vorn::RenderStream stream;
  bool out_of_memory = false;
};

extern "C" vorn_render_stream* vorn_render_stream_new(const vorn_render_options* options,
                                                      vorn_render_write write, void* context,
                                                      int* status) {
  // Stands in for a NULL `status`, so the paths below can assign without testing.
  int ignored;
  int& result = status != nullptr ? *status : ignored;
  vorn::RenderOptions o;
  // The order matters: `o.lang` is filled by convert, so it is tested afterwards. An empty tag
  // skips the check, as it selects the default.
  if (write == nullptr || !convert(options, o) ||
      (!o.lang.empty() && !vorn::valid_language_tag(o.lang))) {
    result = VORN_RENDER_BAD_ARGUMENT;
    return nullptr;
  }
  try {
    // If the constructor throws, the new expression releases the storage itself, so the handler
    // has nothing to free.
    auto* s = new vorn_render_stream(write, context, o);
    result = VORN_RENDER_OK;
    return s;
  } catch (const std::bad_alloc&) {
    result = VORN_RENDER_NO_MEMORY;
    return nullptr;
  }
}

extern "C" int vorn_render_stream_push(vorn_render_stream* stream, const char* bytes, size_t length,
                                       size_t* invalid_at) {
  if (stream == nullptr || (bytes == nullptr && length != 0)) return VORN_RENDER_BAD_ARGUMENT;
  if (stream->out_of_memory) return VORN_RENDER_NO_MEMORY;
  try {
    return status_of(
        stream->stream.push(length == 0 ? std::string_view() : std::string_view(bytes, length)),
        invalid_at);
  } catch (const std::bad_alloc&) {
    // Never cleared: later pushes, tails and finishes return before touching the stream.
    stream->out_of_memory = true;
    return VORN_RENDER_NO_MEMORY;
  }
}

extern "C" int vorn_render_stream_tail(vorn_render_stream* stream, const char** tail,
                                       size_t* length) {
  if (stream == nullptr || tail == nullptr || length == nullptr) return VORN_RENDER_BAD_ARGUMENT;
  *tail = "";
  *length = 0;
  if (stream->out_of_memory) return VORN_RENDER_NO_MEMORY;
  try {
    const std::string_view t = stream->stream.tail();
    if (t.empty()) {
      // Empty because the stream stopped or finished, or because nothing is pending.
      const vorn::RenderResult state = stream->stream.state();
      // This function has no offset parameter, so an invalid-input stop reports only its code
      // here.
      if (state.status != vorn::RenderStatus::ok) return status_of(state, nullptr);
      return VORN_RENDER_OK;
    }
    *tail = t.data();
    *length = t.size();
    return VORN_RENDER_OK;
  } catch (const std::bad_alloc&) {
    stream->out_of_memory = true;
    return VORN_RENDER_NO_MEMORY;
  }
}

extern "C" int vorn_render_stream_finish(vorn_render_stream* stream, size_t* invalid_at) {
  if (stream == nullptr) return VORN_RENDER_BAD_ARGUMENT;
  if (stream->out_of_memory) return VORN_RENDER_NO_MEMORY;
  try {
    return status_of(stream->stream.finish(), invalid_at);
  } catch (const std::bad_alloc&) {
    stream->out_of_memory = true;
    return VORN_RENDER_NO_MEMORY;
  }
}

extern "C" void vorn_render_stream_free(vorn_render_stream* stream) { delete stream; }

// Compiled into the library, so a caller can compare it with the macro from the header it was
// built against.
extern "C" const char* vorn_render_version(void) { return VORN_RENDER_VERSION_STRING; }
