// The native loop under vorn.arrow: the rows of an Arrow string or
// large-string array rendered with the GIL released, straight into the
// offsets and data buffers of the new array. No Python object is made per
// row. The caller allocates those buffers from Arrow's memory pool, which
// keeps freed memory for the next batch: a fresh 100 MB result mapped from
// the system each call takes a page fault every 4 KiB, which cost about a
// third of a million short rows' call.

#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vorn/vorn.hpp>  // find_invalid

#include "bindings.hpp"
#include "text_input.hpp"

namespace vorn::py {

namespace {

// A Python buffer, held for the call.
class BufferView {
 public:
  explicit BufferView(nb::handle o, bool writable = false) {
    if (o.is_none()) return;
    if (PyObject_GetBuffer(o.ptr(), &buffer_, writable ? PyBUF_WRITABLE : PyBUF_SIMPLE) != 0) {
      throw nb::python_error();
    }
    held_ = true;
  }
  ~BufferView() {
    if (held_) PyBuffer_Release(&buffer_);
  }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  unsigned char* data() const { return held_ ? static_cast<unsigned char*>(buffer_.buf) : nullptr; }
  std::size_t size() const { return held_ ? static_cast<std::size_t>(buffer_.len) : 0; }

 private:
  Py_buffer buffer_{};
  bool held_ = false;
};

// Where the rows go: the new array's offsets (`OutOffset` each) and data.
// A row that does not fit stops the loop, with `used` left where the row
// began; the caller grows the data buffer and goes on from that row.
struct Target {
  unsigned char* offsets;
  char* data;
  std::size_t capacity;
  std::size_t used;
  bool full = false;
  std::optional<std::string> error;

  static bool write(void* context, const char* bytes, std::size_t size) {
    auto* t = static_cast<Target*>(context);
    if (size > t->capacity - t->used) {
      t->full = true;
      return false;
    }
    std::memcpy(t->data + t->used, bytes, size);
    t->used += size;
    return true;
  }
};

// Renders rows [`from`, `length`) of the array whose row 0 is row `first`
// of its buffers. Returns the row reached: `length`, or the row that did not
// fit (`out.full`) or was refused (`out.error`), or where the output passed
// what `OutOffset` can hold.
template <class Offset, class OutOffset>
std::size_t render_rows(const BufferView& validity, const BufferView& offsets, const BufferView& data,
                        std::size_t length, std::size_t first, std::size_t from, const RenderOptions& options,
                        Target& out) {
  if (offsets.size() < (first + length + 1) * sizeof(Offset)) {
    out.error = "vorn: the array's offsets buffer is too short";
    return from;
  }
  const unsigned char* bits = validity.data();
  if (bits != nullptr && validity.size() * 8 < first + length) {
    out.error = "vorn: the array's validity buffer is too short";
    return from;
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
  const Offset lo = offset_at(first + from);
  const Offset hi = offset_at(first + length);
  const bool all_well_formed = lo >= 0 && hi >= lo && static_cast<std::size_t>(hi) <= data.size() &&
                               find_invalid(std::string_view(bytes + lo, static_cast<std::size_t>(hi - lo))) ==
                                   std::string_view::npos;
  auto starts_a_character = [&](Offset at) {
    return at == hi || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80;
  };
  auto put_offset = [&out](std::size_t i, std::size_t at) {
    const auto v = static_cast<OutOffset>(at);
    std::memcpy(out.offsets + i * sizeof(OutOffset), &v, sizeof(OutOffset));
  };
  if (from == 0) put_offset(0, 0);
  const RenderSink sink{&out, &Target::write};
  for (std::size_t i = from; i < length; ++i) {
    const std::size_t row = first + i;
    const Offset b = offset_at(row);
    const Offset e = offset_at(row + 1);
    const bool valid = bits == nullptr || ((bits[row >> 3] >> (row & 7)) & 1) != 0;
    if (valid) {
      if (b < 0 || e < b || static_cast<std::size_t>(e) > data.size()) {
        out.error = "vorn: row " + std::to_string(i) + ": its offsets lie outside the array's data";
        return i;
      }
      const std::string_view text(bytes + b, static_cast<std::size_t>(e - b));
      const std::size_t row_at = out.used;
      const bool vouched = all_well_formed && b >= lo && e <= hi && starts_a_character(b) && starts_a_character(e);
      const RenderResult r = vouched ? render_well_formed(text, options, sink) : render(text, options, sink);
      if (r.status == RenderStatus::invalid_input) {
        out.error = "vorn: row " + std::to_string(i) + ": " + refused_in(text, r.invalid_at, false);
        return i;
      }
      if (out.full) {
        out.used = row_at;
        return i;
      }
      if (out.used > static_cast<std::size_t>(std::numeric_limits<OutOffset>::max())) return i;
    }
    put_offset(i + 1, out.used);
  }
  return length;
}

// Renders rows [`row`, `length`) into `out_offsets` (room for every row's,
// 64-bit when `out_large`) and `out_data`, whose first `used` bytes hold the
// rows before. Returns (the row reached, the bytes used, why it stopped:
// 0 done, 1 the data buffer is full (grow it and go on from that row), 2 the
// output passed 2 GiB with 32-bit offsets (start again with 64-bit ones)).
std::tuple<std::size_t, std::size_t, int> render_arrow(const std::string& format, std::size_t length,
                                                       std::size_t offset, nb::handle validity, nb::handle offsets,
                                                       nb::handle data, bool large, bool out_large,
                                                       nb::handle out_offsets, nb::handle out_data, std::size_t row,
                                                       std::size_t used, bool sourcepos, bool unsafe, bool exact,
                                                       bool standalone, nb::handle title, nb::handle css,
                                                       nb::handle lang) {
  const RenderFormat f = format == "html" ? RenderFormat::html : RenderFormat::text;
  CallOptions options(f, sourcepos, unsafe, exact, standalone, title, css, lang);
  // As for a str: positions count code points.
  options.render.positions = PositionUnit::code_points;
  const BufferView validity_view(validity), offsets_view(offsets), data_view(data);
  const BufferView offsets_out(out_offsets, true), data_out(out_data, true);
  const std::size_t width = out_large ? 8 : 4;
  if (offsets_out.size() < (length + 1) * width || used > data_out.size() || row > length) {
    throw nb::value_error("vorn: the output buffers are too short");
  }
  Target target{offsets_out.data(), reinterpret_cast<char*>(data_out.data()), data_out.size(), used, false, {}};
  std::size_t reached;
  {
    nb::gil_scoped_release released;
    auto run = [&]<class Offset>(Offset) {
      return out_large ? render_rows<Offset, std::int64_t>(validity_view, offsets_view, data_view, length, offset,
                                                           row, options.render, target)
                       : render_rows<Offset, std::int32_t>(validity_view, offsets_view, data_view, length, offset,
                                                           row, options.render, target);
    };
    reached = large ? run(std::int64_t{}) : run(std::int32_t{});
  }
  if (target.error) throw nb::value_error(target.error->c_str());
  const int why = reached == length ? 0 : target.full ? 1 : 2;
  return {reached, target.used, why};
}

}  // namespace

void bind_arrow(nb::module_& m) {
  m.def("_render_arrow", &render_arrow, nb::arg("format"), nb::arg("length"), nb::arg("offset"),
        nb::arg("validity").none(), nb::arg("offsets"), nb::arg("data").none(), nb::arg("large"),
        nb::arg("out_large"), nb::arg("out_offsets"), nb::arg("out_data"), nb::arg("row"), nb::arg("used"),
        nb::arg("sourcepos"), nb::arg("unsafe"), nb::arg("exact"), nb::arg("standalone"), nb::arg("title").none(),
        nb::arg("css").none(), nb::arg("lang").none());
}

}  // namespace vorn::py
