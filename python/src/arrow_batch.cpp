// The native loop under vorn.arrow: every row of an Arrow string or
// large-string array rendered in one call, with the GIL released, into the
// offsets and data of a new array. No Python object is made per row.

#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <vorn/vorn.hpp>  // find_invalid

#include "bindings.hpp"
#include "text_input.hpp"

namespace vorn::py {

namespace {

// A Python buffer, held for the call.
class BufferView {
 public:
  explicit BufferView(nb::handle o) {
    if (o.is_none()) return;
    if (PyObject_GetBuffer(o.ptr(), &buffer_, PyBUF_SIMPLE) != 0) throw nb::python_error();
    held_ = true;
  }
  ~BufferView() {
    if (held_) PyBuffer_Release(&buffer_);
  }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  const unsigned char* data() const { return held_ ? static_cast<const unsigned char*>(buffer_.buf) : nullptr; }
  std::size_t size() const { return held_ ? static_cast<std::size_t>(buffer_.len) : 0; }

 private:
  Py_buffer buffer_{};
  bool held_ = false;
};

struct Batch {
  std::vector<std::int64_t> offsets;
  std::string data;
  std::optional<std::string> error;
};

template <class Offset>
void render_rows(const BufferView& validity, const BufferView& offsets, const BufferView& data, std::size_t length,
                 std::size_t first, const RenderOptions& options, Batch& out) {
  if (offsets.size() < (first + length + 1) * sizeof(Offset)) {
    out.error = "vorn: the array's offsets buffer is too short";
    return;
  }
  const unsigned char* bits = validity.data();
  if (bits != nullptr && validity.size() * 8 < first + length) {
    out.error = "vorn: the array's validity buffer is too short";
    return;
  }
  const char* bytes = reinterpret_cast<const char*>(data.data());
  auto offset_at = [&offsets](std::size_t row) {
    Offset o = 0;
    std::memcpy(&o, offsets.data() + row * sizeof(Offset), sizeof(Offset));
    return o;
  };
  // The rows' bytes checked in one pass, instead of a check a row: where all
  // of them are well-formed UTF-8 without NUL, so is every row that starts
  // and ends on a character's first byte within them. Where they are not
  // (a bad row, or bytes under a null), each row is checked on its own.
  const Offset lo = offset_at(first);
  const Offset hi = offset_at(first + length);
  const bool all_well_formed = lo >= 0 && hi >= lo && static_cast<std::size_t>(hi) <= data.size() &&
                               find_invalid(std::string_view(bytes + lo, static_cast<std::size_t>(hi - lo))) ==
                                   std::string_view::npos;
  auto starts_a_character = [&](Offset at) {
    return at == hi || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80;
  };
  out.offsets.resize(length + 1);
  out.offsets[0] = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t row = first + i;
    const Offset b = offset_at(row);
    const Offset e = offset_at(row + 1);
    const bool valid = bits == nullptr || ((bits[row >> 3] >> (row & 7)) & 1) != 0;
    if (valid) {
      if (b < 0 || e < b || static_cast<std::size_t>(e) > data.size()) {
        out.error = "vorn: row " + std::to_string(i) + ": its offsets lie outside the array's data";
        return;
      }
      const std::string_view text(bytes + b, static_cast<std::size_t>(e - b));
      auto write = [&out](std::string_view s) { out.data.append(s); };
      const bool vouched = all_well_formed && b >= lo && e <= hi && starts_a_character(b) && starts_a_character(e);
      const RenderResult r = vouched ? render_well_formed(text, options, write) : render(text, options, write);
      if (r.status == RenderStatus::invalid_input) {
        out.error = "vorn: row " + std::to_string(i) + ": " + refused_in(text, r.invalid_at, false);
        return;
      }
    }
    out.offsets[i + 1] = static_cast<std::int64_t>(out.data.size());
  }
}

template <class Offset>
nb::bytes offsets_bytes(const std::vector<std::int64_t>& offsets) {
  std::string raw(offsets.size() * sizeof(Offset), '\0');
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const auto v = static_cast<Offset>(offsets[i]);
    std::memcpy(raw.data() + i * sizeof(Offset), &v, sizeof(Offset));
  }
  return nb::bytes(raw.data(), raw.size());
}

// Returns (offsets, data, large): the new array's buffers, its offsets 64-bit
// when `large` (asked for, or needed because the output passed 2 GiB).
std::tuple<nb::bytes, nb::bytes, bool> render_arrow(const std::string& format, std::size_t length,
                                                    std::size_t offset, nb::handle validity, nb::handle offsets,
                                                    nb::handle data, bool large, bool sourcepos, bool unsafe,
                                                    bool exact, bool standalone, nb::handle title,
                                                    nb::handle css, nb::handle lang) {
  const RenderFormat f = format == "html" ? RenderFormat::html : RenderFormat::text;
  CallOptions options(f, sourcepos, unsafe, exact, standalone, title, css, lang);
  // As for a str: positions count code points.
  options.render.positions = PositionUnit::code_points;
  const BufferView validity_view(validity), offsets_view(offsets), data_view(data);
  Batch batch;
  {
    nb::gil_scoped_release released;
    batch.data.reserve(data_view.size() + data_view.size() / 4 + 64);
    if (large) {
      render_rows<std::int64_t>(validity_view, offsets_view, data_view, length, offset, options.render, batch);
    } else {
      render_rows<std::int32_t>(validity_view, offsets_view, data_view, length, offset, options.render, batch);
    }
  }
  if (batch.error) throw nb::value_error(batch.error->c_str());
  const bool out_large = large || batch.data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  nb::bytes out_offsets = out_large ? offsets_bytes<std::int64_t>(batch.offsets) : offsets_bytes<std::int32_t>(batch.offsets);
  return {out_offsets, nb::bytes(batch.data.data(), batch.data.size()), out_large};
}

}  // namespace

void bind_arrow(nb::module_& m) {
  m.def("_render_arrow", &render_arrow, nb::arg("format"), nb::arg("length"), nb::arg("offset"),
        nb::arg("validity").none(), nb::arg("offsets"), nb::arg("data").none(), nb::arg("large"),
        nb::arg("sourcepos"), nb::arg("unsafe"), nb::arg("exact"), nb::arg("standalone"), nb::arg("title").none(),
        nb::arg("css").none(), nb::arg("lang").none());
}

}  // namespace vorn::py
