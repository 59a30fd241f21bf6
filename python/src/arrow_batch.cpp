// The native loop under vorn.arrow: the rows of an Arrow string or
// large-string array rendered with the GIL released, straight into the
// offsets and data buffers of the new array. No Python object is made per
// row. The caller allocates those buffers from Arrow's memory pool, which
// keeps freed memory for the next batch: a fresh 100 MB result mapped from
// the system each call takes a page fault every 4 KiB, which cost about a
// third of a million short rows' call.

#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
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

// An array's rows as its buffers hold them, the buffers' sizes checked.
template <class Offset>
struct Rows {
  const unsigned char* bits;  // validity, or null
  const unsigned char* offsets;
  const char* bytes;
  std::size_t size;  // of `bytes`
  std::size_t length;
  std::size_t first;  // row 0's place in the buffers

  Offset at(std::size_t i) const noexcept {
    Offset o = 0;
    std::memcpy(&o, offsets + (first + i) * sizeof(Offset), sizeof(Offset));
    return o;
  }
  bool valid(std::size_t i) const noexcept {
    const std::size_t row = first + i;
    return bits == nullptr || ((bits[row >> 3] >> (row & 7)) & 1) != 0;
  }
};

template <class OutOffset>
void put_offset(Target& out, std::size_t i, std::size_t at) noexcept {
  const auto v = static_cast<OutOffset>(at);
  std::memcpy(out.offsets + i * sizeof(OutOffset), &v, sizeof(OutOffset));
}

// Renders rows [`from`, `to`), naming a refused row counting from
// `named_from`. Returns the row reached: `to`, or the row that did not fit
// (`out.full`) or was refused (`out.error`), or where the output passed what
// `OutOffset` can hold.
template <class Offset, class OutOffset>
std::size_t render_rows(const Rows<Offset>& rows, std::size_t from, std::size_t to,
                        std::size_t named_from, const RenderOptions& options, Target& out) {
  // The rows' bytes checked in one pass, instead of a check a row: where all
  // of them are well-formed UTF-8 without NUL, so is every row that starts
  // and ends on a character's first byte within them. Where they are not
  // (a bad row, or bytes under a null), each row is checked on its own.
  const Offset lo = rows.at(from);
  const Offset hi = rows.at(to);
  const bool all_well_formed =
      lo >= 0 && hi >= lo && static_cast<std::size_t>(hi) <= rows.size &&
      find_invalid(std::string_view(rows.bytes + lo, static_cast<std::size_t>(hi - lo))) ==
          std::string_view::npos;
  auto starts_a_character = [&](Offset at) {
    return at == hi || (static_cast<unsigned char>(rows.bytes[at]) & 0xC0) != 0x80;
  };
  if (from == 0) put_offset<OutOffset>(out, 0, 0);
  const RenderSink sink{&out, &Target::write};
  for (std::size_t i = from; i < to; ++i) {
    if (rows.valid(i)) {
      const Offset b = rows.at(i);
      const Offset e = rows.at(i + 1);
      if (b < 0 || e < b || static_cast<std::size_t>(e) > rows.size) {
        out.error = "vorn: row " + std::to_string(named_from + i) +
                    ": its offsets lie outside the array's data";
        return i;
      }
      const std::string_view text(rows.bytes + b, static_cast<std::size_t>(e - b));
      const std::size_t row_at = out.used;
      const bool vouched =
          all_well_formed && b >= lo && e <= hi && starts_a_character(b) && starts_a_character(e);
      const RenderResult r =
          vouched ? render_well_formed(text, options, sink) : render(text, options, sink);
      if (r.status == RenderStatus::invalid_input) {
        out.error = "vorn: row " + std::to_string(named_from + i) + ": " +
                    refused_in(text, r.invalid_at, false);
        return i;
      }
      if (out.full) {
        out.used = row_at;
        return i;
      }
      if (out.used > static_cast<std::size_t>(std::numeric_limits<OutOffset>::max())) return i;
    }
    put_offset<OutOffset>(out, i + 1, out.used);
  }
  return to;
}

// Renders rows [`from`, `length`) on up to `threads` threads, each a run of
// rows of about the same bytes (at least `piece_bytes`), into its own part of
// the data buffer's free space, shared in proportion to those bytes. The
// parts are then moved together, in order, and their offsets with them. A
// run that did not fit (or holds a refused row) ends the rows joined: the
// runs after it are dropped, and the caller goes on from its row as from
// any row that did not fit. Returns the row reached, as render_rows does.
template <class Offset, class OutOffset>
std::size_t render_in_runs(const Rows<Offset>& rows, std::size_t from, std::size_t named_from,
                           const RenderOptions& options, Target& out, std::size_t threads,
                           std::size_t piece_bytes) {
  const Offset lo = rows.at(from);
  const Offset hi = rows.at(rows.length);
  const std::size_t span = lo >= 0 && hi >= lo ? static_cast<std::size_t>(hi - lo) : 0;
  const std::size_t runs =
      std::min({threads, span / std::max<std::size_t>(piece_bytes, 1), rows.length - from});
  // With 32-bit offsets, a run's place in a buffer past 2 GiB could pass
  // what they hold before the runs are moved together.
  const bool fits =
      sizeof(OutOffset) == 8 ||
      out.capacity <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (runs < 2 || !fits)
    return render_rows<Offset, OutOffset>(rows, from, rows.length, named_from, options, out);

  std::vector<std::size_t> cut(runs + 1);
  cut[0] = from;
  cut[runs] = rows.length;
  for (std::size_t k = 1; k < runs; ++k) {
    // The first row that starts at or past k/runs of the bytes.
    const auto goal = static_cast<Offset>(static_cast<std::size_t>(lo) + span / runs * k);
    std::size_t a = cut[k - 1], b = rows.length;
    while (a < b) {
      const std::size_t mid = a + (b - a) / 2;
      if (rows.at(mid) < goal) {
        a = mid + 1;
      } else {
        b = mid;
      }
    }
    cut[k] = a;
  }
  // Run k's part of the buffer is [edge[k], edge[k + 1]).
  std::vector<std::size_t> edge(runs + 1);
  edge[0] = out.used;
  edge[runs] = out.capacity;
  const std::size_t free = out.capacity - out.used;
  for (std::size_t k = 1; k < runs; ++k) {
    const double before = static_cast<double>(rows.at(cut[k]) - lo) / static_cast<double>(span);
    const auto share =
        static_cast<std::size_t>(std::clamp(before, 0.0, 1.0) * static_cast<double>(free));
    edge[k] = std::clamp(out.used + std::min(share, free), edge[k - 1], out.capacity);
  }
  std::vector<Target> parts;
  parts.reserve(runs);
  for (std::size_t k = 0; k < runs; ++k)
    parts.push_back(Target{out.offsets, out.data, edge[k + 1], edge[k], false, {}});
  std::vector<std::size_t> reached(runs);
  // Nothing may leave a thread: what a run throws is thrown again here, as
  // the same rows on this thread would have thrown it.
  std::vector<std::exception_ptr> thrown(runs);
  auto run = [&](std::size_t k) noexcept {
    try {
      reached[k] =
          render_rows<Offset, OutOffset>(rows, cut[k], cut[k + 1], named_from, options, parts[k]);
    } catch (...) {
      thrown[k] = std::current_exception();
      reached[k] = cut[k];
    }
  };
  {
    std::vector<std::thread> others;
    others.reserve(runs - 1);
    std::size_t started = 1;
    try {
      for (; started < runs; ++started) others.emplace_back(run, started);
    } catch (...) {
      // No more threads to be had (a thread's start failed): this one
      // renders the rest, and those started are still joined.
    }
    run(0);
    for (std::size_t k = started; k < runs; ++k) run(k);
    for (std::thread& t : others) t.join();
  }
  // The parts moved together, in order, up to the first that stopped short.
  std::size_t end = out.used;
  for (std::size_t k = 0; k < runs; ++k) {
    if (thrown[k]) std::rethrow_exception(thrown[k]);
    Target& part = parts[k];
    const std::size_t gap = edge[k] - end;
    if (gap != 0) {
      std::memmove(out.data + end, out.data + edge[k], part.used - edge[k]);
      for (std::size_t i = cut[k]; i < reached[k]; ++i) {
        OutOffset o;
        std::memcpy(&o, out.offsets + (i + 1) * sizeof(OutOffset), sizeof(OutOffset));
        put_offset<OutOffset>(out, i + 1, static_cast<std::size_t>(o) - gap);
      }
    }
    end = part.used - gap;
    if (reached[k] != cut[k + 1] || part.error) {
      out.used = end;
      out.full = part.full;
      out.error = std::move(part.error);
      return reached[k];
    }
  }
  out.used = end;
  return rows.length;
}

// Renders rows [`row`, `length`) into `out_offsets` (room for every row's,
// 64-bit when `out_large`) and `out_data`, whose first `used` bytes hold the
// rows before, on up to `threads` threads (at least `piece_bytes` of rows
// each); an error names a row counting from `named_from`. Returns (the row
// reached, the bytes used, why it stopped: 0 done, 1 the data buffer is full
// (grow it and go on from that row), 2 the output passed 2 GiB with 32-bit
// offsets (start again with 64-bit ones)).
std::tuple<std::size_t, std::size_t, int> render_arrow(
    const std::string& format, std::size_t length, std::size_t offset, nb::handle validity,
    nb::handle offsets, nb::handle data, bool large, bool out_large, nb::handle out_offsets,
    nb::handle out_data, std::size_t row, std::size_t used, std::size_t named_from,
    std::size_t threads, std::size_t piece_bytes, bool sourcepos, bool unsafe, bool exact,
    bool standalone, nb::handle title, nb::handle css, nb::handle lang, bool links, bool merge_text) {
  const RenderFormat f = format == "html"   ? RenderFormat::html
                         : format == "json" ? RenderFormat::json
                                            : RenderFormat::text;
  CallOptions options(f, sourcepos, unsafe, exact, standalone, title, css, lang);
  options.render.links = links;
  options.render.merge_text = merge_text;
  // As for a str: positions count code points.
  options.render.positions = PositionUnit::code_points;
  const BufferView validity_view(validity), offsets_view(offsets), data_view(data);
  const BufferView offsets_out(out_offsets, true), data_out(out_data, true);
  const std::size_t width = out_large ? 8 : 4;
  if (offsets_out.size() < (length + 1) * width || used > data_out.size() || row > length) {
    throw nb::value_error("vorn: the output buffers are too short");
  }
  if (offsets_view.size() < (offset + length + 1) * (large ? 8 : 4)) {
    throw nb::value_error("vorn: the array's offsets buffer is too short");
  }
  if (validity_view.data() != nullptr && validity_view.size() * 8 < offset + length) {
    throw nb::value_error("vorn: the array's validity buffer is too short");
  }
  Target target{offsets_out.data(),
                reinterpret_cast<char*>(data_out.data()),
                data_out.size(),
                used,
                false,
                {}};
  std::size_t reached;
  {
    nb::gil_scoped_release released;
    auto run = [&]<class Offset>(Offset) {
      const Rows<Offset> rows{validity_view.data(),
                              offsets_view.data(),
                              reinterpret_cast<const char*>(data_view.data()),
                              data_view.size(),
                              length,
                              offset};
      return out_large ? render_in_runs<Offset, std::int64_t>(rows, row, named_from, options.render,
                                                              target, threads, piece_bytes)
                       : render_in_runs<Offset, std::int32_t>(rows, row, named_from, options.render,
                                                              target, threads, piece_bytes);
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
        nb::arg("out_large"), nb::arg("out_offsets"), nb::arg("out_data"), nb::arg("row"),
        nb::arg("used"), nb::arg("named_from"), nb::arg("threads"), nb::arg("piece_bytes"),
        nb::arg("sourcepos"), nb::arg("unsafe"), nb::arg("exact"), nb::arg("standalone"),
        nb::arg("title").none(), nb::arg("css").none(), nb::arg("lang").none(), nb::arg("links"),
        nb::arg("merge_text"));
}

}  // namespace vorn::py
