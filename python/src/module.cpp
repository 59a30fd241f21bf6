// vorn._vorn: the native module behind the vorn package.

#include "bindings.hpp"

NB_MODULE(_vorn, m) {
  m.doc() = "vorn's parser and renderers (use the vorn package)";
  vorn::py::bind_render(m);
  vorn::py::bind_objects(m);
  vorn::py::bind_stream(m);
  vorn::py::bind_arrow(m);
  vorn::py::bind_check(m);
  m.attr("__version__") = VORN_PYTHON_VERSION;
}
