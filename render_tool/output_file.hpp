// The file named by -o, written so that a failed run never harms it: the
// output goes to a new file beside it, which replaces it only once all of
// the output is there.
#pragma once

#include <string>
#include <vector>

namespace vorn::render_tool {

// Whether `output` is the same file as one of `inputs` ("-" is standard
// input); sets `which` to that input. An output that does not exist yet is
// none of them.
bool output_is_an_input(const std::string& output, const std::vector<const char*>& inputs,
                        std::string& which);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Opens the file to write for `target`. Returns 0 or an errno; the target
  // is not touched either way.
  int open(const std::string& target);
  int fd() const noexcept { return fd_; }
  // Puts the output in place (after all of it was written): 0 or an errno.
  int commit();
  // Drops what was written and leaves the target as it was.
  void abandon() noexcept;
  ~OutputFile() { abandon(); }

 private:
  int fd_ = -1;
  std::string target_;     // the file the output replaces (links resolved)
  std::string temporary_;  // empty when writing the target itself (a device, a pipe)
};

}  // namespace vorn::render_tool
