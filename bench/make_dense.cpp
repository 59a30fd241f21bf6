// Writes the generated markup-dense document of N megabytes to standard output.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inputs.hpp"

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const std::string text = vorn::bench::markup_dense(static_cast<std::size_t>(megabytes * 1e6));
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
