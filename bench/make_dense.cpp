// Writes a generated document of N megabytes to standard output: the
// markup-dense one, with "long" the one of long spans, with "mixed" the one
// of mixed markup.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inputs.hpp"

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const auto size = static_cast<std::size_t>(megabytes * 1e6);
  const std::string kind = argc > 2 ? argv[2] : "";
  const std::string text = kind == "long"    ? vorn::bench::markup_long_spans(size)
                           : kind == "mixed" ? vorn::bench::markup_mixed(size)
                                             : vorn::bench::markup_dense(size);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
