// Running a program of the build as a test would from a shell, but without
// one: arguments pass as they are, whatever they hold.
#pragma once

#include <string>
#include <vector>

namespace vorn::test {

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs `argv` with standard input from `stdin_path` and standard output to
// `stdout_path` (empty: captured into `out`); standard error is captured.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& stdin_path = "/dev/null",
                       const std::string& stdout_path = "");

// A fresh path for a scratch file of this process (tests run in parallel).
std::string scratch_path(const std::string& name);

void write_file(const std::string& path, std::string_view data);
std::string read_file(const std::string& path);

}  // namespace vorn::test
