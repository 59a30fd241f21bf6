/*
 * Runs a program as a child with its standard streams on files, so the parent can simply wait: no
 * pipe can fill up and block the child. run_program names its capture files through scratch_path,
 * and reads them back and deletes them once the child has ended.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorn::test {

std::string scratch_path(const std::string& name) {
  static std::atomic<int> counter{0};
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps parallel processes apart, the counter calls within one: process 812's
  // second call for "stdout", without TMPDIR, gives /tmp/vorn_test_812_1_stdout.
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vorn_test_" +
         std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + name;
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& stdin_path,
                       const std::string& stdout_path) {
  const std::string out = stdout_path.empty() ? scratch_path("stdout") : stdout_path;
  const std::string err = scratch_path("stderr");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in_fd = open(stdin_path.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Returns only on failure, so 127 means the program never started.
    execv(args[0], args.data());
    _exit(127);
  }
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
  }
  ProgramRun r;
  // A child killed by SIGKILL (9) gives 137.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  // A file the caller named stays in place, and `out` stays empty.
  if (stdout_path.empty()) {
    r.out = read_file(out);
    unlink(out.c_str());
  }
  r.err = read_file(err);
  unlink(err.c_str());
  return r;
}

}  // namespace vorn::test
