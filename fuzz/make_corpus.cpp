// Writes the input of every case in the case files to a file of its own: the
// fuzzers' seed corpus.

#include <cstdio>
#include <fstream>
#include <string>

#include "fixture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  int n = 0;
  for (const char* file : {"conformance.txt", "regressions.txt"}) {
    for (const auto& c : vorn::test::read_cases(vorn::test::cases_dir() + "/" + file, true)) {
      std::ofstream out(std::string(argv[1]) + "/case" + std::to_string(n++), std::ios::binary);
      out << c.input;
    }
  }
  // Chat text, where the display reading's word edges, escapes and bare
  // addresses decide what shows.
  for (const char* chat :
       {"2 * 3 * 4 = 24, price: $5 * 2 and 2**8\n", "a snake__case__name and __init__ *b*\n",
        "C:\\path\\x and \\* or *a\\*b*\n", "see https://example.org/a_(b). or (www.x.org)\n",
        "\"http://a.b/c\"? [x](javascript:alert(1)) ~~ no ~~ `code\n"}) {
    std::ofstream out(std::string(argv[1]) + "/case" + std::to_string(n++), std::ios::binary);
    out << chat;
  }
  std::printf("%d seeds\n", n);
  return 0;
}
