// check: the writer's checks, their findings as JSON Lines that the package
// reads into dicts, positions as the caller counts them.

#include <nanobind/stl/string.h>

#include <string>
#include <vorn/check.hpp>

#include "bindings.hpp"
#include "text_input.hpp"

namespace vorn::py {

void bind_check(nb::module_& m) {
  m.def(
      "_check_json",
      [](nb::handle text, nb::handle ignore) {
        CheckOptions options;
        for (nb::handle code : nb::iter(ignore)) {
          if (!PyUnicode_Check(code.ptr())) throw nb::type_error("vorn: ignore takes check codes, as str");
          const std::string name = nb::cast<std::string>(code);
          const std::optional<CheckCode> known = check_code_named(name);
          if (!known) throw nb::value_error(("vorn: no check is called '" + name + "'").c_str());
          options.ignore(*known);
        }
        const TextInput input(text);
        const std::string_view bytes = input.bytes();
        // A str holds no ill-formed UTF-8; of what vorn refuses, only a NUL.
        if (const std::size_t bad = find_invalid(bytes); bad != std::string_view::npos) {
          throw nb::value_error(("vorn: " + refused_in(bytes, bad, input.is_str())).c_str());
        }
        std::string json;
        {
          nb::gil_scoped_release released;
          json = findings_json(bytes, check(bytes, options), input.units());
        }
        return nb::str(json.data(), json.size());
      },
      nb::arg("text").none(), nb::arg("ignore"));
}

}  // namespace vorn::py
