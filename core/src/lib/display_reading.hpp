// The display reading: the markup as its writer means it, for renderers.
//
// The language reads every ":" as an emoji that runs to the next ":" or the
// end of the line, takes the character after a link's "]" as read, whatever
// it is, and opens a span at every "*", so prose full of colons, brackets,
// arithmetic and paths ("Note: **bold**", "See [1] and (2)", "2 * 3 * 4",
// "C:\path") reads as nobody meant. The display reading differs in nine
// points: a ":" starts an emoji only before a name closed by ":" on its line;
// a "[" starts a link only where its "]" is followed at once by "(" and a
// ")" on the line balances it; a byte-order mark before the first line is no
// part of the document; a line construct's line gives no inline objects of
// its markers (a header's content after its marker still does); a code
// block's language is its word after the fence; spans open and close at word
// edges, on their own line; "__" never inside a word; a backslash escapes
// ASCII punctuation only (and an escape's backslash is no part of a span's
// text or a link's alt); bare web addresses are links. Everything else reads
// as in the language.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "span_reader.hpp"

#if defined(__GNUC__)
#define VORN_NOINLINE __attribute__((noinline))
#else
#define VORN_NOINLINE
#endif

namespace vorn {

enum class Reading {
  exact,    // the language as defined: what vorn_parse, the vorn tool and parse() give
  display,  // as a writer means it: what the renderers show
};

inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Where the document's first line starts: after a byte-order mark in the
// display reading, which takes it for no part of the document.
constexpr std::size_t first_line_at(std::string_view text, Reading reading) noexcept {
  return reading == Reading::display && text.starts_with(byte_order_mark) ? byte_order_mark.size()
                                                                          : 0;
}

// A display reading emoji name: ASCII letters, digits, "_", "+" and "-".
constexpr bool is_emoji_name_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '+' || c == '-';
}

// Where the ":" that closes an emoji name starting at `start` of `line` lies,
// or npos when no name of at least one character closed by ":" is there.
inline std::size_t emoji_name_end(std::string_view line, std::size_t start) noexcept {
  std::size_t q = start;
  while (q < line.size() && is_emoji_name_char(line[q])) ++q;
  return q > start && q < line.size() && line[q] == ':' ? q : std::string_view::npos;
}

// Space and tab: what a span may not open before nor close after.
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

constexpr bool is_ascii_alnum(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What a backslash escapes in the display reading: ASCII punctuation,
// !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~. Before anything else it is a character.
constexpr bool is_ascii_punctuation(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

// Calls `sink(piece)` for the pieces of a display reading span text or link
// alt whose concatenation is the text it shows: the backslash of each escape
// (one before ASCII punctuation) is dropped, every other backslash stays.
template <class Sink>
void for_each_text_piece(std::string_view text, Sink&& sink) {
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\' || !is_ascii_punctuation(text[i + 1])) continue;
    if (i > from) sink(text.substr(from, i - from));
    from = i + 1;  // the escaped character starts the next piece
    ++i;           // and is not read as a backslash of its own
  }
  if (from < text.size()) sink(text.substr(from));
}

// Bare web addresses. One starts where the scan would give a plain
// character, at the start of a line or after a blank, "(", '"' or "'", with
// "http://", "https://" or "www." (any case) and then an ASCII letter, digit
// or "[". It runs to the next blank, "<" or the end of the line; then
// trailing punctuation that ends a sentence or a quote is left outside it,
// and so is a trailing ")" that has no "(" in it to balance.

// Whether a bare address may start right after `c`.
constexpr bool opens_address_after(char c) noexcept {
  return is_blank(c) || c == '(' || c == '"' || c == '\'';
}

// Whether `c` may be the first byte of a bare address.
constexpr bool may_lead_address(char c) noexcept {
  const char lower = static_cast<char>(c | 0x20);
  return lower == 'h' || lower == 'w';
}

// The length of the scheme or "www." that `rest` starts with, then a byte
// that may follow it; 0 if it starts with no such thing. Letters compare
// without case; "://" and "." as they are.
inline std::size_t address_prefix(std::string_view rest) noexcept {
  auto starts = [rest](std::string_view prefix) {
    if (rest.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c = rest[i];
      const char want = prefix[i];
      if (want >= 'a' && want <= 'z' ? (c | 0x20) != want : c != want) return false;
    }
    const char next = rest[prefix.size()];
    return is_ascii_alnum(next) || next == '[';
  };
  if (starts("www.")) return 4;
  if (starts("http://")) return 7;
  if (starts("https://")) return 8;
  return 0;
}

// Where the bare address that starts at byte `at` of `line` ends, or npos
// when none starts there. `at` must be where the scan stands.
inline std::size_t bare_address_end(std::string_view line, std::size_t at) noexcept {
  if (at > 0 && !opens_address_after(line[at - 1])) return std::string_view::npos;
  const std::size_t prefix = address_prefix(line.substr(at));
  if (prefix == 0) return std::string_view::npos;
  std::size_t end = at + prefix;
  std::size_t opens = 0;
  std::size_t closes = 0;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    if (is_blank(c) || c == '<') break;
    opens += c == '(';
    closes += c == ')';
  }
  // The byte after the prefix is a letter, digit or "[": never trimmed.
  while (true) {
    const char c = line[end - 1];
    if (c == '?' || c == '!' || c == '.' || c == ',' || c == ':' || c == ';' || c == '*' ||
        c == '_' || c == '~' || c == '\'' || c == '"') {
      --end;
    } else if (c == ')' && closes > opens) {
      --closes;
      --end;
    } else {
      break;
    }
  }
  return end;
}

// Whether the bytes at the front of `rest` could still become the start of
// a bare address when more of the line arrives: a prefix of "http://X",
// "https://X" or "www.X" that the text ends inside.
inline bool address_undecided(std::string_view rest) noexcept {
  auto open_prefix = [rest](std::string_view prefix) {
    if (rest.size() > prefix.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      const char want = prefix[i];
      if (want >= 'a' && want <= 'z' ? (c | 0x20) != want : c != want) return false;
    }
    return true;
  };
  return open_prefix("www.") || open_prefix("http://") || open_prefix("https://");
}

// A bare address's link is handed to a visitor with `alt` and `url` starting
// at the same byte, which no bracketed link does: for http:// and https://
// an empty alt and the address as the URL; for "www." the address as both,
// its URL meaning "https://" before it (see for_each_link_url_piece).
constexpr bool is_bare_address(std::string_view alt, std::string_view url) noexcept {
  return alt.data() == url.data();
}

// Calls `sink(piece)` for the pieces of a display reading link address
// whose concatenation is the address it stands for: "\(", "\)" and "\\" are
// "(", ")" and "\"; every other backslash stays.
template <class Sink>
void for_each_address_piece(std::string_view url, Sink&& sink) {
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < url.size(); ++i) {
    if (url[i] != '\\') continue;
    const char next = url[i + 1];
    if (next == '(' || next == ')' || next == '\\') {
      if (i > from) sink(url.substr(from, i - from));
      from = i + 1;  // the escaped character starts the next piece
      ++i;           // and is not read as a backslash of its own
    }
  }
  if (from < url.size()) sink(url.substr(from));
}

// Calls `sink(piece)` for the pieces of the URL that a display reading link
// stands for: a bracketed link's address with its escapes read, a bare
// address as written ("https://" before a "www." one).
template <class Sink>
void for_each_link_url_piece(std::string_view alt, std::string_view url, Sink&& sink) {
  if (!is_bare_address(alt, url)) return for_each_address_piece(url, sink);
  if (!alt.empty()) sink(std::string_view("https://"));
  if (!url.empty()) sink(url);
}

// Finds the display reading's links on one line, in linear time whatever
// the line holds. Links are asked for left to right.
//
// The "]" after each "[" is the first one past it, escapes skipped: one
// search serves every "[" before the "]" it found. The ")" that balances a
// "(" is found by counting parentheses; a failed count runs to the end of
// the line, and a line of many "[x](" with no ")" would take one such run
// per link. So the first failed count also notes, for each depth, the last
// place where the depth is reached: a later "(" at depth e (counted from the
// same start) is balanced exactly when depth e - 1 is reached after it, which
// the note answers at once; only a balanced one is then counted, up to its
// ")", which the scan moves past.
//
// One object serves a whole scan, a line at a time (start_line): the scan of
// a line then keeps no object that needs destroying, which keeps it as fast
// as the exact reading's.
class DisplayLinks {
 public:
  DisplayLinks() noexcept = default;
  DisplayLinks(const DisplayLinks&) = delete;
  DisplayLinks& operator=(const DisplayLinks&) = delete;
  ~DisplayLinks() {
    if (last_at_ != fixed_) std::free(last_at_);
  }

  // Forgets the last line; links are then looked for in `line`.
  void start_line(std::string_view line) noexcept {
    line_ = line;
    bracket_known_ = false;
    failed_at_ = std::string_view::npos;
    note_lost_ = false;
  }

  // The link whose "[" is at `open`, if it is one: its alt, its address as
  // written, and the offset just past its ")". Kept out of the scan's loop,
  // whose every other step the compiler then inlines as in the exact
  // reading; a "[" is rare enough for the call.
  VORN_NOINLINE bool find(std::size_t open, std::string_view& alt, std::string_view& url,
                          std::size_t& end) noexcept {
    const std::size_t n = line_.size();
    const std::size_t start = open + 1;
    if (!(bracket_known_ && start >= bracket_from_ && start <= bracket_)) {
      bracket_ = span_end(line_, start, ']', 1);
      bracket_from_ = start;
      bracket_known_ = true;
    }
    if (bracket_ + 1 >= n || line_[bracket_ + 1] != '(') return false;
    const std::size_t address = bracket_ + 2;
    const std::size_t close = balancing_paren(address);
    if (close == std::string_view::npos) return false;
    alt = line_.substr(start, bracket_ - start);
    url = line_.substr(address, close - address);
    end = close + 1;
    return true;
  }

 private:
  // The ")" that balances the "(" just before `from`, or npos.
  std::size_t balancing_paren(std::size_t from) noexcept {
    if (from == failed_at_) return std::string_view::npos;
    if (failed_at_ != std::string_view::npos && !note_lost_) {
      // Depth at `from`, counted from the failed start.
      advance_depth(from);
      if (depth_ < 2 || last_at_[depth_ - 1] < from) return std::string_view::npos;
      return count_to_close(from, false);
    }
    return count_to_close(from, failed_at_ == std::string_view::npos);
  }

  // Counts parentheses from `from` (depth 1) to the ")" that brings the
  // depth to 0. With `note`, records the last place of each depth, and on
  // reaching the end of the line keeps the record for the later links.
  std::size_t count_to_close(std::size_t from, bool note) noexcept {
    const std::size_t n = line_.size();
    std::size_t depth = 1;
    if (note && !set_last(1, from)) note = false;
    for (std::size_t i = from; i < n; ++i) {
      const char c = line_[i];
      if (c == '\\') {
        ++i;  // the escaped character counts for nothing
      } else if (c == '(') {
        ++depth;
        if (note && !set_last(depth, i + 1)) note = false;
      } else if (c == ')') {
        if (--depth == 0) return i;
        if (note) last_at_[depth] = i + 1;
      }
    }
    if (failed_at_ == std::string_view::npos) {
      failed_at_ = from;
      note_lost_ = !note;
      counted_to_ = from;
      depth_ = 1;
    }
    return std::string_view::npos;
  }

  // Moves the depth count of the failed start on to `to`.
  void advance_depth(std::size_t to) noexcept {
    std::size_t i = counted_to_;
    while (i < to) {
      const char c = line_[i++];
      if (c == '\\') {
        ++i;  // a "(" just before `to` follows a "]", so no escape reaches past it
      } else if (c == '(') {
        ++depth_;
      } else if (c == ')') {
        --depth_;
      }
    }
    counted_to_ = i;
  }

  // Records where `depth` was last reached, growing the record as needed;
  // false when memory for it cannot be had (the counts then run in full).
  bool set_last(std::size_t depth, std::size_t at) noexcept {
    if (depth >= capacity_) {
      const std::size_t grown = capacity_ * 2;
      void* bigger = last_at_ == fixed_ ? std::malloc(grown * sizeof(std::size_t))
                                        : std::realloc(last_at_, grown * sizeof(std::size_t));
      if (bigger == nullptr) return false;
      if (last_at_ == fixed_) {
        for (std::size_t i = 0; i < capacity_; ++i)
          static_cast<std::size_t*>(bigger)[i] = fixed_[i];
      }
      last_at_ = static_cast<std::size_t*>(bigger);
      capacity_ = grown;
    }
    last_at_[depth] = at;
    return true;
  }

  std::string_view line_;
  bool bracket_known_ = false;
  std::size_t bracket_from_ = 0;
  std::size_t bracket_ = 0;
  // The first "(" whose count failed, and the count carried on from it.
  std::size_t failed_at_ = std::string_view::npos;
  bool note_lost_ = false;
  std::size_t counted_to_ = 0;
  std::size_t depth_ = 0;
  // last_at_[d]: the last place where the depth counted from failed_at_ is d.
  std::size_t fixed_[64];
  std::size_t* last_at_ = fixed_;
  std::size_t capacity_ = 64;
};

}  // namespace vorn
