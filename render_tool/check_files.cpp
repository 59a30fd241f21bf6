#include "check_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "input.hpp"
#include "write_all.hpp"

namespace vorn::render_tool {
namespace {

// Line and column (from 1, the column in characters) of each offset of
// `text`, for offsets asked in increasing order.
class Positions {
 public:
  explicit Positions(std::string_view text) : text_(text) {}
  TextPosition at(std::size_t offset) {
    if (offset < at_) {
      at_ = 0;
      pos_ = TextPosition();
    }
    pos_.pass(text_.substr(at_, offset - at_));
    at_ = offset;
    return pos_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  TextPosition pos_;
};

void put_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // U+2028 and U+2029, so that the line is also JavaScript.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void complain(const std::string& message) { std::fputs(("vorn-render: " + message + "\n").c_str(), stderr); }

// The whole of `name` ("-": standard input) in `text`; false after saying why not.
bool read_whole(const char* name, const std::string& shown, std::string& text) {
  const bool is_stdin = std::strcmp(name, "-") == 0;
  const int fd = is_stdin ? STDIN_FILENO : ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    complain(shown + ": " + std::strerror(errno));
    return false;
  }
  char buffer[65536];
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = read_piece(fd, buffer, sizeof buffer, got);
    if (error != 0 || got == 0) break;
    text.append(buffer, got);
  }
  if (!is_stdin) ::close(fd);
  if (error != 0) {
    complain(shown + ": " + std::strerror(error));
    return false;
  }
  if (const std::size_t bad = find_invalid(text); bad != std::string::npos) {
    TextPosition p;
    p.pass(std::string_view(text).substr(0, bad));
    complain(shown + ":" + p.to_string() + ": " + (text[bad] == '\0' ? "holds a NUL byte" : "is not valid UTF-8") +
             " at byte offset " + std::to_string(bad));
    return false;
  }
  return true;
}

}  // namespace

bool parse_ignore(const std::string& list, CheckOptions& options, std::string& bad) {
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(from, comma - from);
    if (!name.empty()) {
      const std::optional<CheckCode> code = check_code_named(name);
      if (!code) {
        bad = name;
        return false;
      }
      options.ignore(*code);
    }
    from = comma + 1;
  }
  return true;
}

int check_files(const std::vector<const char*>& files, const CheckRun& run) {
  int status = 0;
  for (const char* name : files) {
    const bool is_stdin = std::strcmp(name, "-") == 0;
    const std::string shown = is_stdin ? "<stdin>" : name;
    std::string text;
    if (!read_whole(name, is_stdin ? "standard input" : name, text)) {
      status = 1;
      continue;
    }
    std::vector<Finding> findings = check(text, run.options);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.range.begin < b.range.begin; });
    Positions positions(text);
    std::string out;
    for (const Finding& f : findings) {
      if (static_cast<int>(f.severity) <= static_cast<int>(run.fail_on)) status = 1;
      const TextPosition begin = positions.at(f.range.begin);
      if (run.format == CheckFormat::text) {
        out += shown + ":" + begin.to_string() + ": " + std::string(severity_name(f.severity)) + ": " + f.message +
               " [" + std::string(check_code_name(f.code)) + "]\n";
        continue;
      }
      const TextPosition end = positions.at(f.range.end);
      out += "{\"file\":";
      put_json_string(out, shown);
      out += ",\"line\":" + std::to_string(begin.line()) + ",\"column\":" + std::to_string(begin.column()) +
             ",\"end_line\":" + std::to_string(end.line()) + ",\"end_column\":" + std::to_string(end.column()) +
             ",\"begin\":" + std::to_string(f.range.begin) + ",\"end\":" + std::to_string(f.range.end) +
             ",\"severity\":\"" + std::string(severity_name(f.severity)) + "\",\"code\":\"" +
             std::string(check_code_name(f.code)) + "\",\"message\":";
      put_json_string(out, f.message);
      out += ",\"fixes\":[";
      for (std::size_t i = 0; i < f.fixes.size(); ++i) {
        const Fix& fix = f.fixes[i];
        out += i == 0 ? "{\"title\":" : ",{\"title\":";
        put_json_string(out, fix.title);
        out += ",\"begin\":" + std::to_string(fix.range.begin) + ",\"end\":" + std::to_string(fix.range.end) +
               ",\"text\":";
        put_json_string(out, fix.text);
        out += "}";
      }
      out += "]}\n";
    }
    if (const int error = cli::write_all(STDOUT_FILENO, out.data(), out.size()); error != 0) {
      complain(std::string("standard output: ") + std::strerror(error));
      return 1;
    }
  }
  return status;
}

}  // namespace vorn::render_tool
