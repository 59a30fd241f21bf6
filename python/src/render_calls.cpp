// render_html, render_text, render_json: one text, one call.

#include <string>

#include "bindings.hpp"
#include "docs.hpp"
#include "out_buffer.hpp"
#include "text_input.hpp"

namespace vorn::py {

namespace {

// A str option's UTF-8 (CPython keeps it with the str); "" for None.
std::string_view option_text(nb::handle value, const char* name) {
  // A null handle has to leave here too, since PyUnicode_Check reads the type of the object it is
  // given.
  if (!value.is_valid() || value.is_none()) return {};
  if (!PyUnicode_Check(value.ptr())) {
    throw nb::type_error((std::string("vorn: ") + name + " must be a str or None").c_str());
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  // CPython has already set the error, for instance UnicodeEncodeError for a lone surrogate; it
  // goes to the caller unchanged, whereas TextInput turns the same case into a ValueError.
  if (utf8 == nullptr) throw nb::python_error();
  // The view borrows the str's own buffer, so it holds only while that str lives.
  return {utf8, static_cast<std::size_t>(size)};
}

}  // namespace

CallOptions::CallOptions(RenderFormat format, bool sourcepos, bool unsafe, bool exact, bool standalone,
                         nb::handle title, nb::handle css, nb::handle lang) {
  render.format = format;
  render.sourcepos = sourcepos;
  render.unsafe = unsafe;
  render.exact = exact;
  render.standalone = standalone;
  render.title = option_text(title, "title");
  render.css = option_text(css, "css");
  // None leaves render.lang as it was; an empty str is not None and has to pass the tag check.
  if (lang.is_valid() && !lang.is_none()) {
    render.lang = option_text(lang, "lang");
    if (!valid_language_tag(render.lang)) {
      throw nb::value_error(("vorn: '" + std::string(render.lang) + "' is not a language tag (en, pt-BR, ...)").c_str());
    }
  }
}

namespace {

nb::str render_one(nb::handle text, CallOptions& options) {
  TextInput input(text, true);
  options.render.positions = input.units();
  std::string_view bytes = input.bytes();
  OutBuffer out(input.deferred() ? 0 : bytes.size() + bytes.size() / 4 + 64);
  RenderResult result;
  ShapeCounter shape;
  auto run = [&] {
    auto write = [&out, &shape](std::string_view piece) {
      out.append(piece);
      shape.add(piece);
    };
    // A str's UTF-8 comes from CPython, which holds only well-formed text:
    // of what vorn refuses, only a NUL can be in it.
    result = input.is_str() ? render_well_formed(bytes, options.render, write)
                            : render(bytes, options.render, write);
  };
  if (input.deferred()) {
    // A long str that is not ASCII is encoded with the GIL released too.
    bool encoded = false;
    {
      nb::gil_scoped_release released;
      encoded = input.encode();
      if (encoded) {
        bytes = input.bytes();
        out.expect(bytes.size() + bytes.size() / 4 + 64);
        run();
      }
    }
    if (!encoded) input.refuse();
  } else if (bytes.size() >= release_gil_from) {
    nb::gil_scoped_release released;
    run();
  } else {
    run();
  }
  if (result.status == RenderStatus::invalid_input) {
    throw nb::value_error(("vorn: " + refused_in(bytes, result.invalid_at, input.is_str())).c_str());
  }
  return to_str(out.view(), shape.shape());
}

}  // namespace

void bind_render(nb::module_& m) {
  const std::string_view css = stylesheet();
  m.attr("STYLESHEET") = nb::str(css.data(), css.size());
  m.def(
      "render_html",
      [](nb::handle text, bool sourcepos, bool unsafe, bool exact, bool standalone, nb::handle title,
         nb::handle css, nb::handle lang) {
        CallOptions options(RenderFormat::html, sourcepos, unsafe, exact, standalone, title, css, lang);
        return render_one(text, options);
      },
      nb::arg("text").none(), nb::kw_only(), nb::arg("sourcepos") = false, nb::arg("unsafe") = false,
      nb::arg("exact") = false, nb::arg("standalone") = false, nb::arg("title").none() = nb::none(),
      nb::arg("css").none() = nb::none(), nb::arg("lang").none() = "en", nb::sig(docs::render_html_sig),
      docs::render_html);
  m.def(
      "render_text",
      [](nb::handle text, bool exact, bool links) {
        CallOptions options(RenderFormat::text, false, false, exact);
        options.render.links = links;
        return render_one(text, options);
      },
      nb::arg("text").none(), nb::kw_only(), nb::arg("exact") = false, nb::arg("links") = false,
      nb::sig(docs::render_text_sig), docs::render_text);
  m.def(
      "render_json",
      [](nb::handle text, bool sourcepos, bool exact, bool merge_text) {
        CallOptions options(RenderFormat::json, sourcepos, false, exact);
        options.render.merge_text = merge_text;
        return render_one(text, options);
      },
      nb::arg("text").none(), nb::kw_only(), nb::arg("sourcepos") = false, nb::arg("exact") = false,
      nb::arg("merge_text") = false, nb::sig(docs::render_json_sig), docs::render_json);
}

}  // namespace vorn::py
