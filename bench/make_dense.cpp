// Writes a generated document of N megabytes to standard output: the
// markup-dense one, or with "long" the one of long spans.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inputs.hpp"

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const auto size = static_cast<std::size_t>(megabytes * 1e6);
  const bool long_spans = argc > 2 && std::string(argv[2]) == "long";
  const std::string text = long_spans ? vorn::bench::markup_long_spans(size) : vorn::bench::markup_dense(size);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
