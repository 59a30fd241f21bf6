// check: reports what a reader would see amiss in a document, with line and
// column, the way a linter or an editor would. Reads a document on standard
// input; exits 1 when it found anything.
//
//   check < notes.vorn
//   3:7: warning: '**' shows as typed: nothing closes its bold on this line [unclosed-span]
//
// vorn::check reads the document as the renderers show it, so "2 * 3" or
// "snake__case" open nothing to report. `vorn-render --check` is the same
// as a tool, for many files, as JSON too.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vorn/check.hpp>

int main() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (const std::size_t bad = vorn::find_invalid(text); bad != std::string::npos) {
    std::fprintf(stderr, "check: input is not valid UTF-8 (or holds a NUL) at byte %zu\n", bad);
    return 2;
  }
  const std::vector<vorn::Finding> findings = vorn::check(text);
  for (const vorn::Finding& f : findings) {
    // Lines from 1; columns from 1, counting characters, not bytes.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < f.range.begin; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    const std::string_view severity = vorn::severity_name(f.severity);
    const std::string_view code = vorn::check_code_name(f.code);
    std::printf("%zu:%zu: %.*s: %s [%.*s]\n", line, column, static_cast<int>(severity.size()), severity.data(),
                f.message.c_str(), static_cast<int>(code.size()), code.data());
  }
  return findings.empty() ? 0 : 1;
}
