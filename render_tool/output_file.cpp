#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vorn::render_tool {

bool output_is_an_input(const std::string& output, const std::vector<const char*>& inputs,
                        std::string& which) {
  struct stat out;
  if (::stat(output.c_str(), &out) != 0) return false;
  for (const char* name : inputs) {
    const bool is_stdin = std::strcmp(name, "-") == 0;
    struct stat in;
    if ((is_stdin ? ::fstat(STDIN_FILENO, &in) : ::stat(name, &in)) != 0) continue;
    // Two names for one terminal or /dev/null are no danger: only files.
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino && S_ISREG(in.st_mode)) {
      which = is_stdin ? "standard input" : name;
      return true;
    }
  }
  return false;
}

int OutputFile::open(const std::string& target) {
  abandon();
  struct stat st;
  mode_t keep_mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe cannot be replaced, only written to.
      fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return errno;
      target_ = target;
      return 0;
    }
    // Through a symbolic link to the file it names: the link stays a link.
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real) == nullptr) return errno;
    target_ = real;
    keep_mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    target_ = target;
  } else {
    return errno;
  }
  // The new file lies in the target's own directory, so that the rename is
  // atomic; it is created with 0666 under the umask, like any new file.
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = dir + "." + base + ".vorn-render-" + std::to_string(::getpid()) + "-" +
                 std::to_string(attempt) + ".tmp";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return error;
  }
  if (keep_mode != 0 && ::fchmod(fd_, keep_mode) != 0) {
    const int error = errno;
    abandon();
    return error;
  }
  return 0;
}

int OutputFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    abandon();
    return error;
  }
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    abandon();
    return error;
  }
  temporary_.clear();
  return 0;
}

void OutputFile::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vorn::render_tool
