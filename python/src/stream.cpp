// vorn.Stream: a document rendered as it arrives, over vorn::RenderStream.

#include <nanobind/stl/string.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bindings.hpp"
#include "docs.hpp"
#include "text_input.hpp"

namespace vorn::py {

namespace {

// Line and column (from 1, the column in characters) after the text passed,
// so that a stream's error names them as a one-shot call's does.
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;

  // Line feeds counted in one pass the compiler vectorises; characters only
  // on the last line.
  void pass(std::string_view text) noexcept {
    const std::size_t lf = text.rfind('\n');
    if (lf != std::string_view::npos) {
      line += static_cast<std::size_t>(std::count(text.begin(), text.begin() + lf + 1, '\n'));
      column = 1;
      text.remove_prefix(lf + 1);
    }
    for (const char c : text) column += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // at its first byte
  }
  std::string where() const { return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")"; }
};

}  // namespace

namespace {

// Marks a stream busy for a scope; cleared last, when the GIL is held again.
struct Busy {
  bool& flag;
  explicit Busy(bool& f) : flag(f) { flag = true; }
  ~Busy() { flag = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

class Stream {
 public:
  Stream(const std::string& format, bool sourcepos, bool unsafe, bool exact, bool links, bool merge_text)
      : options_(format_of(format), sourcepos, unsafe, exact) {
    options_.render.links = links;
    options_.render.merge_text = merge_text;
  }

  // The output this chunk made final. All chunks are str, or all bytes-like:
  // the stream's positions count what the first one counts.
  nb::str push(nb::handle chunk) {
    check_open();
    if (PyUnicode_Check(chunk.ptr()) && (!stream_ || strings_)) {
      // A lone surrogate stops the stream as every other fault does, named
      // by its index in the whole text. (A str is checked as it is encoded
      // to UTF-8, which CPython then keeps: no second pass.)
      Py_ssize_t size = 0;
      if (PyUnicode_AsUTF8AndSize(chunk.ptr(), &size) == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw nb::python_error();
        PyErr_Clear();
        const Py_ssize_t at = first_lone_surrogate(chunk.ptr());
        // The text before it is rendered as a whole text, as for any fault.
        Place place = place_;
        if (at > 0) {
          const nb::object before = nb::steal(PyUnicode_Substring(chunk.ptr(), 0, at));
          if (!before.is_valid()) throw nb::python_error();
          const TextInput input(before, "a chunk");
          place.pass(input.bytes());
          if (!stream_) start(true);
          if (strings_) stream_->push(input.bytes());
        }
        if (!stream_) start(true);
        if (strings_) stream_->finish();
        stop_with("vorn: the text holds a lone surrogate at index " +
                  std::to_string(units_ + static_cast<std::size_t>(at < 0 ? 0 : at)) + place.where());
      }
    }
    const TextInput input(chunk, "a chunk");
    if (!stream_) start(input.is_str());
    if (input.is_str() != strings_) {
      throw nb::type_error(strings_ ? "vorn: this stream takes str chunks (its first one was a str)"
                                    : "vorn: this stream takes bytes-like chunks (its first one was bytes-like)");
    }
    const std::size_t before = stream_->size();
    RenderResult result;
    const std::string_view bytes = input.bytes();
    if (bytes.size() >= release_gil_from) {
      // Another thread may run meanwhile: were it to call this stream, it is
      // refused rather than let into the middle of the push.
      const Busy busy(busy_);
      nb::gil_scoped_release released;
      result = stream_->push(bytes);
    } else {
      result = stream_->push(bytes);
    }
    if (result.status == RenderStatus::invalid_input) {
      // A str is well-formed: a NUL in this chunk, named by its index in the
      // whole text. Bytes may hold a character begun in the chunk before.
      const std::size_t in_chunk = result.invalid_at >= before ? result.invalid_at - before : 0;
      const bool nul = in_chunk < bytes.size() && result.invalid_at >= before && bytes[in_chunk] == '\0';
      Place place = place_;
      if (result.invalid_at < before) --place.column;  // the lead byte, passed with the chunk before
      place.pass(bytes.substr(0, std::min(in_chunk, bytes.size())));
      stop_with("vorn: " +
                refused(strings_, nul, strings_ ? units_ + code_points(bytes.substr(0, in_chunk)) : result.invalid_at) +
                place.where());
    }
    if (strings_) units_ += static_cast<std::size_t>(PyUnicode_GET_LENGTH(chunk.ptr()));
    place_.pass(bytes);
    return take_committed();
  }

  // The provisional rendering of what is not final yet.
  nb::str tail() {
    check_idle();
    if (!stream_ || finished_ || error_) return nb::str("");
    return to_str(stream_->tail());
  }

  // The rest of the output; the stream takes no more.
  nb::str finish() {
    check_open();
    if (!stream_) start(true);
    const RenderResult result = stream_->finish();
    if (result.status == RenderStatus::invalid_input) {
      // Bytes that ended inside a character.
      Place place = place_;
      --place.column;  // the cut character's lead byte was passed
      stop_with("vorn: " + refused(false, false, result.invalid_at) + place.where() + " (it ends inside a character)");
    }
    finished_ = true;
    return take_committed();
  }

 private:
  static RenderFormat format_of(const std::string& format) {
    if (format == "html") return RenderFormat::html;
    if (format == "json") return RenderFormat::json;
    if (format == "text") return RenderFormat::text;
    throw nb::value_error(("vorn: format must be 'html', 'json' or 'text', not '" + format + "'").c_str());
  }
  void check_idle() const {
    if (busy_) throw std::runtime_error("vorn: the stream is in use by another thread");
  }
  void check_open() const {
    check_idle();
    if (error_) throw nb::value_error(error_->c_str());
    if (finished_) throw nb::value_error("vorn: the stream is finished");
  }
  void start(bool strings) {
    strings_ = strings;
    options_.render.positions = strings ? PositionUnit::code_points : PositionUnit::bytes;
    stream_ = std::make_unique<RenderStream>(options_.render, [this](std::string_view s) { committed_.append(s); });
  }
  // Stops the stream with `message`: a ValueError whose `output` is what
  // the stream wrote out before it stopped (the text before the fault,
  // rendered complete); later calls raise the message alone.
  [[noreturn]] void stop_with(std::string message) {
    error_ = std::move(message);
    nb::object error = nb::handle(PyExc_ValueError)(nb::str(error_->c_str()));
    error.attr("output") = take_committed();
    PyErr_SetObject(PyExc_ValueError, error.ptr());
    throw nb::python_error();
  }
  nb::str take_committed() {
    nb::str out = to_str(committed_);
    committed_.clear();
    return out;
  }

  CallOptions options_;
  std::unique_ptr<RenderStream> stream_;  // made by the first chunk, which sets the units
  std::string committed_;
  std::optional<std::string> error_;
  std::size_t units_ = 0;  // code points of the str chunks taken
  Place place_;            // where the text taken so far ends
  bool strings_ = true;
  bool finished_ = false;
  bool busy_ = false;  // a push is under way with the GIL released (read and set under the GIL)
};

}  // namespace

void bind_stream(nb::module_& m) {
  nb::class_<Stream>(m, "Stream", docs::stream)
      .def(nb::init<const std::string&, bool, bool, bool, bool, bool>(), nb::arg("format") = "html",
           nb::kw_only(), nb::arg("sourcepos") = false, nb::arg("unsafe") = false,
           nb::arg("exact") = false, nb::arg("links") = false, nb::arg("merge_text") = false,
           nb::sig(docs::stream_init_sig))
      .def("push", &Stream::push, nb::arg("chunk").none(), nb::sig(docs::stream_push_sig), docs::stream_push)
      .def_prop_ro("tail", &Stream::tail, "The provisional rendering of what is not final yet.")
      .def("finish", &Stream::finish, nb::sig(docs::stream_finish_sig), docs::stream_finish);
}

}  // namespace vorn::py
