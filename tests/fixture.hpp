// Conformance cases as data. A case file holds cases like this one:
//
//   case: a header keeps its markers in the inline pass
//   in:   "# Hi\n"
//   out:  HEADER 1 "Hi" CHARS "# Hi" NL
//
// `in:` lines are quoted strings, joined. `out:` lines list objects:
// NL, HR, CHAR "c", CHARS "abc" (one CHAR per character), the span and block
// types with one string (ITALIC "x", NOTE "t\n", ...), URL/IMAGE/VIDEO with
// alt then url, HEADER with level then content, CODEBLOCK with its code (its
// language is always "plain"). Strings take the escapes \\ \" \n \r \t \xHH.
// Lines starting with '#' and blank lines are ignored. Anything else is an
// error: a harness that skips what it cannot read hides failures.
#pragma once

#include <string>
#include <vector>

#include "vobj.hpp"

namespace vorn::test {

struct Case {
  std::string name;
  std::string where;  // file:line of the case
  std::string input;
  std::vector<Vobj> expected;
};

// Reads every case of a file; throws std::runtime_error naming the file and
// line of anything it cannot read, and for a file without cases unless
// `may_be_empty`.
std::vector<Case> read_cases(const std::string& path, bool may_be_empty = false);

// The objects in the notation above, one per line.
std::string describe(const std::vector<Vobj>& objects);

// Empty when `got` is what `c` expects; otherwise a report of both.
std::string mismatch(const Case& c, const std::vector<Vobj>& got);

// Quotes a string with the escapes above.
std::string quote(std::string_view s);

// The directory of the case files.
std::string cases_dir();

}  // namespace vorn::test
