// vorn.parse: the objects of a text in order, each a vorn.Object whose
// attributes are the keys of its JSON line. They are read back from the JSON
// renderer's own lines, so the two never disagree.

#include <nanobind/stl/string.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vorn/vorn.hpp>

#include "bindings.hpp"
#include "text_input.hpp"

namespace vorn::py {

namespace {

struct Object {
  // None where the object's JSON line has no such key.
  nb::object type = nb::none(), text = nb::none(), char_ = nb::none(), alt = nb::none(), url = nb::none(),
             language = nb::none(), code = nb::none(), level = nb::none(), name = nb::none(), begin = nb::none(),
             end = nb::none();

  nb::object* field(std::string_view key) {
    if (key == "text") return &text;
    if (key == "char") return &char_;
    if (key == "alt") return &alt;
    if (key == "url") return &url;
    if (key == "language") return &language;
    if (key == "code") return &code;
    if (key == "level") return &level;
    if (key == "name") return &name;
    if (key == "begin") return &begin;
    if (key == "end") return &end;
    return nullptr;
  }
};

constexpr std::array<const char*, 11> keys = {"type", "text",  "char", "alt",   "url", "language",
                                              "code", "level", "name", "begin", "end"};

nb::object* field_at(Object& o, std::size_t i) {
  nb::object* fields[] = {&o.type, &o.text, &o.char_, &o.alt,  &o.url, &o.language,
                          &o.code, &o.level, &o.name, &o.begin, &o.end};
  return fields[i];
}

// Reads the JSON lines the renderer wrote: one flat object a line, keys
// without escapes, values strings or unsigned integers.
class LineReader {
 public:
  explicit LineReader(std::string_view json) : p_(json.data()), end_(json.data() + json.size()) {}
  bool done() const { return p_ == end_; }

  void read(Object& o, std::array<nb::str, vobj_type_count>& type_names) {
    expect('{');
    bool first = true;
    while (*p_ != '}') {
      if (!first) expect(',');
      first = false;
      const std::string_view key = read_key();
      expect(':');
      if (key == "type") {
        const std::string_view name = read_plain_string();
        o.type = type_names[type_index(name)];
      } else if (nb::object* slot = o.field(key)) {
        *slot = *p_ == '"' ? nb::object(read_string()) : nb::object(read_number());
      } else {
        throw std::runtime_error("vorn: unexpected key in the JSON lines");
      }
    }
    ++p_;
    expect('\n');
  }

 private:
  void expect(char c) {
    if (p_ == end_ || *p_ != c) throw std::runtime_error("vorn: unexpected JSON from the renderer");
    ++p_;
  }
  std::string_view read_key() { return read_plain_string(); }
  std::string_view read_plain_string() {
    expect('"');
    const char* start = p_;
    p_ = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
    const std::string_view s(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return s;
  }
  static std::size_t type_index(std::string_view name) {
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
    while (*p_ != '"' && *p_ != '\\') ++p_;
    if (*p_ == '"') {
      // No escape: the common case, read in place.
      nb::str s = to_str(std::string_view(start, static_cast<std::size_t>(p_ - start)));
      ++p_;
      return s;
    }
    std::string out(start, static_cast<std::size_t>(p_ - start));
    while (*p_ != '"') {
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
          unsigned c = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = *p_++;
            c = c * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          // Control characters and U+2028/U+2029 only.
          if (c < 0x80) {
            out += static_cast<char>(c);
          } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
          }
          break;
        }
        default: out += e; break;  // \" and \\ and \/
      }
    }
    ++p_;
    return to_str(out);
  }

  const char* p_;
  const char* end_;
};

nb::list parse(nb::handle text, bool sourcepos, bool exact) {
  const TextInput input(text);
  CallOptions options(RenderFormat::json, sourcepos, false, exact);
  options.render.positions = input.units();
  std::string json;
  RenderResult result;
  const std::string_view bytes = input.bytes();
  auto run = [&] {
    json.reserve(bytes.size() * 4 + 64);
    result = render(bytes, options.render, [&json](std::string_view piece) { json.append(piece); });
  };
  if (bytes.size() >= release_gil_from) {
    nb::gil_scoped_release released;
    run();
  } else {
    run();
  }
  if (result.status == RenderStatus::invalid_input) {
    throw nb::value_error(invalid_message(bytes, result.invalid_at, input.is_str()).c_str());
  }
  std::array<nb::str, vobj_type_count> type_names;
  for (std::size_t i = 0; i < vobj_type_count; ++i) {
    const std::string_view name = vobj_type_name(static_cast<VobjType>(i));
    type_names[i] = nb::str(name.data(), name.size());
  }
  nb::list objects;
  LineReader reader(json);
  while (!reader.done()) {
    Object o;
    reader.read(o, type_names);
    objects.append(nb::cast(std::move(o)));
  }
  return objects;
}

}  // namespace

void bind_objects(nb::module_& m) {
  auto cls = nb::class_<Object>(m, "Object",
                                "One object of a text, its attributes named as the keys of its JSON line "
                                "(None where the line has no such key).");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    cls.def_prop_ro(keys[i], [i](Object& o) { return *field_at(o, i); });
  }
  cls.def("to_dict",
          [](Object& o) {
            nb::dict d;
            for (std::size_t i = 0; i < keys.size(); ++i) {
              if (!field_at(o, i)->is_none()) d[keys[i]] = *field_at(o, i);
            }
            return d;
          },
          "The object as its JSON line reads: only the keys it has.");
  cls.def("__eq__", [](Object& a, nb::handle other) -> nb::object {
    if (!nb::isinstance<Object>(other)) return nb::borrow(Py_NotImplemented);
    Object& b = nb::cast<Object&>(other);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!field_at(a, i)->equal(*field_at(b, i))) return nb::bool_(false);
    }
    return nb::bool_(true);
  });
  cls.attr("__hash__") = nb::none();
  cls.def("__repr__", [](Object& o) {
    std::string r = "vorn.Object(";
    bool first = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (field_at(o, i)->is_none()) continue;
      if (!first) r += ", ";
      first = false;
      r += keys[i];
      r += '=';
      r += nb::repr(*field_at(o, i)).c_str();
    }
    return r + ")";
  });
  m.def("parse", &parse, nb::arg("text").none(), nb::kw_only(), nb::arg("sourcepos") = false, nb::arg("exact") = false);
}

}  // namespace vorn::py
