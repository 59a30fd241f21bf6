// The emoji table is searched by byte offset, each probe stepping back to
// the start of its line: every name must be found, with its own emoji, and
// names that fall between, before or after the entries must not.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "emoji.hpp"

namespace vorn::render_detail {
namespace {

TEST(EmojiTable, EveryNameFindsItsEmojiAndNothingElseIsFound) {
  std::vector<EmojiEntry> entries;
  for_each_emoji([&](std::string_view name, std::string_view emoji) { entries.push_back({name, emoji}); });
  ASSERT_GT(entries.size(), 1000u);
  std::set<std::string_view> names;
  for (const auto& e : entries) names.insert(e.name);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, emoji] = entries[i];
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(emoji.empty()) << name;
    if (i > 0) {
      ASSERT_LT(entries[i - 1].name, name);  // the search needs byte order
    }
    ASSERT_EQ(find_emoji(name), emoji) << name;
    // Just after a name in byte order, and a prefix of it: neither is
    // found unless it is a name itself.
    EXPECT_EQ(find_emoji(std::string(name) + '\x01'), "") << name;
    const std::string_view prefix = name.substr(0, name.size() - 1);
    if (!names.contains(prefix)) {
      EXPECT_EQ(find_emoji(prefix), "") << name;
    }
  }
  EXPECT_EQ(find_emoji("smile"), "\xF0\x9F\x98\x84");
  EXPECT_EQ(find_emoji("+1"), "\xF0\x9F\x91\x8D");  // the first entry
  EXPECT_EQ(find_emoji("zzz"), "\xF0\x9F\x92\xA4");  // the last
  for (const char* none : {"", " ", "\n", "!", "zzzz", "~", "smile ", "smile\n", "smile\t", "+1\x1f", "\x7f"}) {
    EXPECT_EQ(find_emoji(none), "") << none;
  }
}

}  // namespace
}  // namespace vorn::render_detail
