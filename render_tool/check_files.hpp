// vorn-render --check: the writer's checks over files, printed as a
// compiler prints its warnings or as JSON Lines.
#pragma once

#include <string>
#include <vector>
#include <vorn/check.hpp>

namespace vorn::render_tool {

enum class CheckFormat { text, json };

struct CheckRun {
  CheckOptions options;
  Severity fail_on = Severity::warning;  // status 1 when a finding at or above it remains
  CheckFormat format = CheckFormat::text;
};

// Checks each file ("-": standard input) and writes its findings to
// standard output; a file that cannot be read or is not well-formed UTF-8
// is reported on standard error and skipped. Returns the exit status: 1 when
// a file failed or a finding at or above `fail_on` remains, else 0.
int check_files(const std::vector<const char*>& files, const CheckRun& run);

// "CODE,CODE,...": each code's bit set in `options`; false, with the
// offending name in `bad`, for a name that is none.
bool parse_ignore(const std::string& list, CheckOptions& options, std::string& bad);

}  // namespace vorn::render_tool
