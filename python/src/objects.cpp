// vorn.parse: the objects of a text in order, each a vorn.Object whose
// attributes are the keys of its JSON line. They are read back from the JSON
// renderer's own lines as it writes them, so the two never disagree and the
// JSON never piles up.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vorn/vorn.hpp>

#include "bindings.hpp"
#include "docs.hpp"
#include "text_input.hpp"

// After Python.h (through nanobind): T_OBJECT, READONLY.
#include <structmember.h>

namespace vorn::py {

namespace {

// The attributes of a vorn.Object: the keys of the JSON lines.
constexpr std::array<const char*, 11> attributes = {"type", "text",  "char", "alt",   "url", "language",
                                                    "code", "level", "name", "begin", "end"};

// vorn.Object: a small type of its own, made with CPython's API rather than
// as a bound C++ class. A text has millions of objects, and a plain Python
// object is made, read and freed at a fraction of a bound instance's cost.
// Its fields follow `attributes`; an empty one reads as None.
struct ObjectRecord {
  PyObject_HEAD
  PyObject* fields[attributes.size()];
};

// The field of a JSON key.
std::size_t field_of(std::string_view key) {
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (key == attributes[i]) return i;
  }
  throw std::runtime_error("vorn: unexpected key in the JSON lines");
}

// The type of vorn.Object, and the str of each object type's name, made
// once for the module.
struct ObjectKinds {
  nb::object type;
  // The object types' names, and last "TEXT" (merge_text's runs of characters).
  std::array<nb::object, vobj_type_count + 1> names;
};

void object_dealloc(PyObject* self) {
  auto* o = reinterpret_cast<ObjectRecord*>(self);
  for (PyObject* f : o->fields) Py_XDECREF(f);
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// Only the keys the object's JSON line has.
PyObject* object_to_dict(PyObject* self, PyObject*) {
  auto* o = reinterpret_cast<ObjectRecord*>(self);
  PyObject* d = PyDict_New();
  if (d == nullptr) return nullptr;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (o->fields[i] != nullptr && PyDict_SetItemString(d, attributes[i], o->fields[i]) != 0) {
      Py_DECREF(d);
      return nullptr;
    }
  }
  return d;
}

PyObject* object_repr(PyObject* self) {
  auto* o = reinterpret_cast<ObjectRecord*>(self);
  std::string r = "vorn.Object(";
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (o->fields[i] == nullptr) continue;
    PyObject* v = PyObject_Repr(o->fields[i]);
    if (v == nullptr) return nullptr;
    if (i != 0) r += ", ";
    r += attributes[i];
    r += '=';
    r += PyUnicode_AsUTF8(v);
    Py_DECREF(v);
  }
  r += ')';
  return PyUnicode_FromStringAndSize(r.data(), static_cast<Py_ssize_t>(r.size()));
}

PyObject* object_compare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
  auto* x = reinterpret_cast<ObjectRecord*>(a);
  auto* y = reinterpret_cast<ObjectRecord*>(b);
  bool same = true;
  for (std::size_t i = 0; i < attributes.size() && same; ++i) {
    PyObject* u = x->fields[i];
    PyObject* v = y->fields[i];
    if (u == nullptr || v == nullptr) {
      same = u == v;
    } else {
      const int eq = PyObject_RichCompareBool(u, v, Py_EQ);
      if (eq < 0) return nullptr;
      same = eq == 1;
    }
  }
  return PyBool_FromLong(same == (op == Py_EQ));
}

nb::object make_object_type() {
  static PyMemberDef members[attributes.size() + 1];
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    members[i] = {attributes[i], T_OBJECT, static_cast<Py_ssize_t>(offsetof(ObjectRecord, fields) + i * sizeof(PyObject*)),
                  READONLY, nullptr};
  }
  members[attributes.size()] = {};
  static PyMethodDef methods[] = {
      {"to_dict", object_to_dict, METH_NOARGS, "The object as its JSON line reads: only the keys it has."},
      {nullptr, nullptr, 0, nullptr}};
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(object_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(object_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(object_compare)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
      {Py_tp_members, members},
      {Py_tp_methods, methods},
      {Py_tp_doc, const_cast<char*>("One object of a text, its attributes named as the keys of its JSON line "
                                    "(None where the line has no such key).")},
      {0, nullptr}};
  static PyType_Spec spec = {"vorn.Object", sizeof(ObjectRecord), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                             slots};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) throw nb::python_error();
  return nb::steal(type);
}

// Reads the JSON lines the renderer writes, one flat object a line: keys
// without escapes, values strings or unsigned integers.
class LineReader {
 public:
  LineReader(nb::list& objects, const ObjectKinds& kinds)
      : objects_(objects), kinds_(kinds), type_(reinterpret_cast<PyTypeObject*>(kinds.type.ptr())) {}

  // Takes the next piece of output; reads every line it completes.
  void take(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t lf = piece.find('\n');
      if (lf == std::string_view::npos) {
        partial_.append(piece);
        return;
      }
      if (partial_.empty()) {
        read_line(piece.substr(0, lf));
      } else {
        partial_.append(piece.substr(0, lf));
        read_line(partial_);
        partial_.clear();
      }
      piece.remove_prefix(lf + 1);
    }
  }

 private:
  void read_line(std::string_view line) {
    p_ = line.data();
    end_ = line.data() + line.size();
    // Made whole before it joins the list: an error on the way frees it.
    nb::object object = nb::steal(type_->tp_alloc(type_, 0));
    if (!object.is_valid()) throw nb::python_error();
    auto* o = reinterpret_cast<ObjectRecord*>(object.ptr());
    expect('{');
    for (bool first = true; p_ != end_ && *p_ != '}'; first = false) {
      if (!first) expect(',');
      const std::string_view key = read_plain();
      expect(':');
      const std::size_t f = field_of(key);
      if (f == 0) {
        o->fields[f] = kinds_.names[type_of(read_plain())].inc_ref().ptr();
      } else {
        o->fields[f] = (*p_ == '"' ? nb::object(read_string()) : nb::object(read_number())).release().ptr();
      }
    }
    expect('}');
    if (PyList_Append(objects_.ptr(), object.ptr()) != 0) throw nb::python_error();
  }

  void expect(char c) {
    if (p_ == end_ || *p_ != c) throw std::runtime_error("vorn: unexpected JSON from the renderer");
    ++p_;
  }
  std::string_view read_plain() {
    expect('"');
    const char* start = p_;
    while (p_ != end_ && *p_ != '"') ++p_;
    const std::string_view s(start, static_cast<std::size_t>(p_ - start));
    expect('"');
    return s;
  }
  static std::size_t type_of(std::string_view name) {
    if (name == "TEXT") return vobj_type_count;
    for (std::size_t i = 0; i < vobj_type_count; ++i) {
      if (vobj_type_name(static_cast<VobjType>(i)) == name) return i;
    }
    throw std::runtime_error("vorn: unknown object type in the JSON lines");
  }
  nb::int_ read_number() {
    std::size_t n = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') n = n * 10 + static_cast<std::size_t>(*p_++ - '0');
    return nb::int_(n);
  }
  nb::str read_string() {
    expect('"');
    const char* start = p_;
    while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
    if (p_ != end_ && *p_ == '"') {
      // No escape: the common case, read in place.
      nb::str s = to_str(std::string_view(start, static_cast<std::size_t>(p_ - start)));
      ++p_;
      return s;
    }
    std::string out(start, static_cast<std::size_t>(p_ - start));
    while (p_ != end_ && *p_ != '"') {
      if (*p_ != '\\') {
        out += *p_++;
        continue;
      }
      const char e = p_[1];
      p_ += 2;
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          // Control characters and U+2028/U+2029 only.
          unsigned c = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = *p_++;
            c = c * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          if (c < 0x80) {
            out += static_cast<char>(c);
          } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
          }
          break;
        }
        default: out += e; break;  // \" and \\ .
      }
    }
    expect('"');
    return to_str(out);
  }

  nb::list& objects_;
  const ObjectKinds& kinds_;
  PyTypeObject* type_;
  std::string partial_;  // a line cut between two pieces
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

nb::list parse(const ObjectKinds& kinds, nb::handle text, bool sourcepos, bool exact, bool merge_text) {
  const TextInput input(text);
  CallOptions options(RenderFormat::json, sourcepos, false, exact);
  options.render.merge_text = merge_text;
  options.render.positions = input.units();
  const std::string_view bytes = input.bytes();
  nb::list objects;
  LineReader reader(objects, kinds);
  RenderResult result;
  if (bytes.size() < release_gil_from) {
    result = render(bytes, options.render, [&reader](std::string_view piece) { reader.take(piece); });
  } else {
    // The objects are Python's and need the GIL; vorn's own work does not.
    // The text goes through the stream renderer a piece at a time, with the
    // GIL released, and the lines of each piece become objects: the JSON of
    // one piece is all that is ever held.
    constexpr std::size_t piece = 64 * 1024;
    std::string json;
    RenderStream stream(options.render, [&json](std::string_view s) { json.append(s); });
    for (std::size_t at = 0;; at += piece) {
      const bool last = at >= bytes.size();
      {
        nb::gil_scoped_release released;
        result = last ? stream.finish() : stream.push(bytes.substr(at, piece));
      }
      if (result.status != RenderStatus::ok) break;
      reader.take(json);
      json.clear();
      if (last) break;
    }
  }
  if (result.status == RenderStatus::invalid_input) {
    throw nb::value_error(("vorn: " + refused_in(bytes, result.invalid_at, input.is_str())).c_str());
  }
  return objects;
}

}  // namespace

void bind_objects(nb::module_& m) {
  auto kinds = std::make_shared<ObjectKinds>();
  kinds->type = make_object_type();
  for (std::size_t i = 0; i < vobj_type_count; ++i) {
    const std::string name(vobj_type_name(static_cast<VobjType>(i)));
    kinds->names[i] = nb::steal(PyUnicode_InternFromString(name.c_str()));
  }
  kinds->names[vobj_type_count] = nb::steal(PyUnicode_InternFromString("TEXT"));
  m.attr("Object") = kinds->type;
  m.def(
      "parse",
      [kinds](nb::handle text, bool sourcepos, bool exact, bool merge_text) {
        return parse(*kinds, text, sourcepos, exact, merge_text);
      },
      nb::arg("text").none(), nb::kw_only(), nb::arg("sourcepos") = false, nb::arg("exact") = false,
      nb::arg("merge_text") = false,
      nb::sig(docs::parse_sig), docs::parse);
}

}  // namespace vorn::py
