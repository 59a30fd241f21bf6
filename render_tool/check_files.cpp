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
    for (const Finding& f : findings) {
      if (static_cast<int>(f.severity) <= static_cast<int>(run.fail_on)) status = 1;
    }
    std::string out;
    if (run.format == CheckFormat::json) {
      out = findings_json(text, findings, PositionUnit::bytes, shown);
    } else {
      Positions positions(text);
      for (const Finding& f : findings) {
        out += shown + ":" + positions.at(f.range.begin).to_string() + ": " + std::string(severity_name(f.severity)) +
               ": " + f.message + " [" + std::string(check_code_name(f.code)) + "]\n";
      }
    }
    if (const int error = cli::write_all(STDOUT_FILENO, out.data(), out.size()); error != 0) {
      complain(std::string("standard output: ") + std::strerror(error));
      return 1;
    }
  }
  return status;
}

}  // namespace vorn::render_tool
