// Many threads parsing and releasing different documents at once through the
// C interface, each checking its own result. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "records.hpp"
#include "vorn.h"
#include "vorn_core.hpp"

namespace vorn {
namespace {

// Gives each thread a document of its own, parses it over and over in all threads at once, and
// compares every result with one computed serially beforehand. The documents and expected objects
// are complete before the first thread starts and are only read afterwards, so of the test's own
// variables only the atomic failure count is written by several threads.
std::string document_for(int thread) {
  std::string doc;
  for (int i = 0; i <= thread; ++i) {
    doc += "# Part " + std::to_string(thread) + "\n*t" + std::to_string(i) + "* [a](b) :x:\n";
    doc += i % 2 ? "```\ncode\n```\n" : ":::\nnote é\n:::\n";
  }
  return doc;
}

TEST(Concurrency, ThreadsParseTheirOwnDocuments) {
  constexpr int threads = 8;
  constexpr int rounds = 300;
  std::vector<std::string> docs;
  std::vector<std::vector<Vobj>> expected;
  for (int t = 0; t < threads; ++t) {
    docs.push_back(document_for(t));
    expected.push_back(parse(docs.back()));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        const CVobjArray array = vorn_parse(docs[t].c_str());
        std::vector<std::string> problems;
        // The left side of || runs first, so problems is already filled when it is tested.
        if (test::objects_of(array, problems) != expected[t] || !problems.empty()) ++failures;
        vorn_free_array(array);
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vorn
