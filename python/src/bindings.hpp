// The pieces of the vorn._vorn module, each bound by a function of its own.
#pragma once

#include <nanobind/nanobind.h>

#include <vorn/render.hpp>

namespace vorn::py {

namespace nb = nanobind;

// The options of a call. `title`, `css` and `lang` are str or None (the
// default); the options point into them, so they must outlive the options.
struct CallOptions {
  RenderOptions render;

  CallOptions(RenderFormat format, bool sourcepos, bool unsafe, bool exact, bool standalone = false,
              nb::handle title = nb::handle(), nb::handle css = nb::handle(), nb::handle lang = nb::handle());
};

void bind_render(nb::module_& m);
void bind_objects(nb::module_& m);
void bind_stream(nb::module_& m);
void bind_arrow(nb::module_& m);
void bind_check(nb::module_& m);

}  // namespace vorn::py
