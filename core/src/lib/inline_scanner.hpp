// The inline pass: turns the characters of one line into objects, left to
// right. Rules, first match wins: escape, "***", "**", "*", "~~", "__",
// backtick, ":", "[", plain character. Spans do not nest and never leave
// their line; an unclosed span takes the rest of the line. The display
// reading (display_reading.hpp) opens spans only at word edges and where
// they close, escapes punctuation only and finds bare web addresses.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_classes.hpp"
#include "display_reading.hpp"
#include "source_range.hpp"
#include "span_reader.hpp"
#include "utf8.hpp"
#include "vobj.hpp"

#if defined(__GNUC__)
#define VORN_ALWAYS_INLINE __attribute__((always_inline))
#else
#define VORN_ALWAYS_INLINE
#endif

namespace vorn {

// A link's two texts and the byte offset just past it. `alt` starts at byte
// `alt_start` and runs to "]"; the character right after "]" is passed over
// unexamined, and `url` runs from the next one to ")". When a part is
// missing, the link takes the rest of the line and `end` lies past it.
struct LinkParts {
  std::string_view alt;
  std::string_view url;
  std::size_t end;
};

inline LinkParts read_link(std::string_view line, std::size_t alt_start) noexcept {
  const std::size_t n = line.size();
  const std::size_t alt_end = span_end(line, alt_start, ']', 1);
  LinkParts link{line.substr(alt_start, alt_end - alt_start), std::string_view(), n + 1};
  if (alt_end + 1 >= n) return link;  // no "]", or nothing after it
  std::size_t url_start = alt_end + 1;
  url_start += char_length_at(line, url_start);
  const std::size_t url_end = span_end(line, url_start, ')', 1);
  link.url = line.substr(url_start, url_end - url_start);
  link.end = url_end + 1;
  return link;
}

// The number of set bits. std::popcount is a library call where the target
// has no population-count instruction (plain x86-64), and it runs once per
// run of plain characters: the bit-parallel sum is inline and branch-free.
constexpr unsigned bit_count(std::uint64_t x) noexcept {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return static_cast<unsigned>(std::popcount(x));
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
#endif
}

// A visitor that takes runs of plain characters in one call each, instead
// of one on_char per character.
template <class V>
concept PlainRunVisitor = requires(V& v, std::string_view s, Range r, std::size_t chars) {
  v.on_plain(s, r, chars);
};

// A visitor that also takes escaped characters in its runs: `run` holds
// plain characters and escapes, and every backslash in it escapes the
// character after it (the backslash is no character of its own). Text with
// many escapes among plain characters then comes in runs, not one call and
// one marker dispatch per escape.
template <class V>
concept EscapedRunVisitor = PlainRunVisitor<V> &&
    requires(V& v, std::string_view s, Range r, std::size_t chars) {
  v.on_escaped_run(s, r, chars);
};

// A visitor told of each span opener that the display reading shows as
// written because nothing closes it on its line: the opener's type and
// range, before its characters come as plain ones. A checker reports them;
// a stream knows that the line's end may still close them.
template <class V>
concept UnclosedSpanVisitor = requires(V& v, VobjType type, Range r) {
  v.on_unclosed(type, r);
};

// Hands `visitor` the plain characters at the front of `run` (`left` bytes
// to the end of the line, `at` its offset in the document), as the masks `w`
// of the 64 bytes from `run` show them (and `backslashes`, the window's
// backslashes, for a visitor that takes escapes in its runs): up to the first
// marker, the end of the line, or the last character that starts in the
// window (it may end past it). Returns the bytes taken.
// Sets `vouched` to false, and takes nothing, when the masks cannot vouch
// that they split the characters as their lead bytes do.
// Inlined into the scan of each reading: called out of line, as the compiler
// chooses to once both readings use it, it costs the scan of prose 8%.
// In the display reading the masks' markers also hold where a bare address
// could start (see ByteClasses), so a run never holds one.
template <Reading reading, class Visitor>
VORN_ALWAYS_INLINE inline std::size_t plain_run(std::string_view line, std::size_t p, std::size_t at,
                                                const ByteMasks& w, std::uint64_t backslashes,
                                                bool& vouched, Visitor& visitor) {
  const char* const run = line.data() + p;
  const std::size_t left = line.size() - p;
  const std::size_t lim = left < 64 ? left : 64;
  const std::uint64_t in_line = lim == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lim) - 1;
  const std::uint64_t starts = w.starts & in_line;
  std::uint64_t stops = w.markers & in_line;
  // Backslashes that escape the character after them, and those characters.
  std::uint64_t escapes = 0;
  std::uint64_t escaped = 0;
  if constexpr (EscapedRunVisitor<Visitor>) {
    // In a row of backslashes the first escapes the second, the third the
    // fourth, and so on: the escaping ones sit at the row's even offsets,
    // so at even bits in a row that starts at an even bit and at odd bits
    // in one that starts at an odd bit. Adding the first bits of the rows
    // that start at even bits clears those rows (the carry runs through
    // them) and leaves the others: the sum tells the two kinds apart.
    constexpr std::uint64_t even = 0x5555555555555555ull;
    backslashes &= in_line;
    const std::uint64_t row_starts = backslashes & ~(backslashes << 1);
    escapes = backslashes & ((backslashes + (row_starts & even)) ^ even);
    if constexpr (reading == Reading::display) {
      // Only ASCII punctuation is escaped: a backslash before anything else
      // is a character, and stays a stop for the byte-by-byte reading.
      for (std::uint64_t e = escapes; e != 0; e &= e - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(e));
        if (i + 1 < left && !is_ascii_punctuation(run[i + 1])) escapes &= ~(std::uint64_t{1} << i);
      }
    }
    escaped = escapes << 1;
    stops &= ~(escapes | escaped);  // escaped markers are plain
  }
  std::size_t end = 0;
  if (stops != 0) {
    end = static_cast<std::size_t>(std::countr_zero(stops));
  } else if (lim < 64) {
    end = lim;
  } else if (starts != 0) {
    end = static_cast<std::size_t>(63 - std::countl_zero(starts));
  }
  // Never between a backslash and the character it escapes: a backslash
  // that ends the line, or the window, is left to the byte-by-byte reading.
  end -= static_cast<std::size_t>((escaped >> end) & 1);
  // Bits 0 to `end`: a character that reaches past `end` shows at `end`.
  const std::uint64_t checked = (std::uint64_t{2} << end) - 1;
  if ((starts & 1) == 0 || (w.ill_formed & checked) != 0) {
    vouched = false;
    return 0;
  }
  if constexpr (EscapedRunVisitor<Visitor>) {
    // The characters are the starts among the run's bytes, less the escapes.
    // A run without escapes (all of them, in most prose) goes to on_plain,
    // whose loop need not look for backslashes.
    const std::uint64_t below_end = (std::uint64_t{1} << end) - 1;
    const auto chars = static_cast<std::size_t>(bit_count(starts & ~escapes & below_end));
    if ((escapes & below_end) != 0) {
      visitor.on_escaped_run(std::string_view(run, end), Range{at, at + end}, chars);
    } else if (end != 0) {
      visitor.on_plain(std::string_view(run, end), Range{at, at + end}, chars);
    }
    return end;
  } else if constexpr (PlainRunVisitor<Visitor>) {
    // The characters are the starts among the run's bytes.
    const auto chars =
        static_cast<std::size_t>(bit_count(starts & ((std::uint64_t{1} << end) - 1)));
    if (end != 0) visitor.on_plain(std::string_view(run, end), Range{at, at + end}, chars);
    return end;
  }
  // ASCII characters one byte each; a wider one runs to the next start.
  const std::uint64_t bounds = starts | (std::uint64_t{1} << end);
  std::uint64_t wide = w.wide & (checked >> 1);
  std::size_t from = 0;
  auto ascii = [&](std::size_t i) {
    visitor.on_char(std::string_view(run + i, 1), Range{at + i, at + i + 1});
  };
  while (wide != 0) {
    const auto lead = static_cast<std::size_t>(std::countr_zero(wide));
    wide &= wide - 1;
    for (; from < lead; ++from) ascii(from);
    from = lead + 1 + static_cast<std::size_t>(std::countr_zero(bounds >> (lead + 1)));
    visitor.on_char(std::string_view(run + lead, from - lead), Range{at + lead, at + from});
  }
  for (; from < end; ++from) ascii(from);
  return end;
}

// Runs the inline pass over `line` and hands each object to `visitor`:
//   visitor.on_char(std::string_view ch, Range)              CHAR, one character
//   visitor.on_plain(std::string_view run, Range, chars)     optional: plain CHARs in bulk
//   visitor.on_text(VobjType type, std::string_view, Range)  the delimited spans
//   visitor.on_link(VobjType::URL, alt, url, Range)          links
// `classes` holds the document that the line starts in at byte `offset`;
// without it, every character is read from its lead byte. Ranges are offsets
// in that document: a character covers its bytes (and its backslash, when
// escaped), a span or link runs from its opener through its closer, or to the
// end of the line when it is not closed. In the display reading a ":" or "["
// that opens no emoji or link is a plain character (see display_reading.hpp).
// The reading is a template parameter so that each reading is compiled on
// its own: the exact one pays nothing for the other.
// `links` serves the display reading (it may be null for the exact one).
// The pass starts at byte `from` of the line, where an object of the line's
// pass ends: the display reading's word edges look at the byte before.
// Always inlined into its caller's line loop: once it grew by the display
// reading's points, the compiler called it out of line, a call per line.
template <Reading reading, class Visitor>
VORN_INLINE_HOT inline void scan_inline_as(std::string_view line, std::size_t offset,
                                           ByteClasses* classes, Visitor& visitor,
                                           [[maybe_unused]] DisplayLinks* links,
                                           std::size_t from = 0) {
  const char* s = line.data();
  const std::size_t n = line.size();
  std::size_t p = from;
  // Bytes before this are read one by one: the masks could not vouch for
  // them (ill-formed text).
  std::size_t slow_until = 0;
  // The display reading's links are looked for on this line, at its first "[".
  [[maybe_unused]] bool links_on_line = false;

  // A plain character: a run of one for a visitor that takes runs. Inlined
  // at every use, as the compiler does of its own accord while there are few.
  auto one_char = [&](std::size_t len) VORN_ALWAYS_INLINE {
    const std::string_view ch(s + p, len);
    const Range r{offset + p, offset + p + len};
    if constexpr (PlainRunVisitor<Visitor>) {
      visitor.on_plain(ch, r, 1);
    } else {
      visitor.on_char(ch, r);
    }
    p += len;
  };
  // Emits a span opened by `count` bytes `delim` at p and closed by the same.
  // The display reading opens it only at a word's edge and where it closes
  // on the line (inline code: only where it closes); otherwise the opener's
  // characters are plain and the scan goes on after them.
  auto span = [&](VobjType type, char delim, std::size_t count) VORN_INLINE_HOT {
    const std::size_t start = p + count;
    if constexpr (reading == Reading::exact) {
      const std::size_t end = span_end(line, start, delim, count);
      const std::size_t next = end + count;
      visitor.on_text(type, line.substr(start, end - start),
                      Range{offset + p, offset + (next < n ? next : n)});
      p = next;
      return;
    } else {
      std::size_t end = n;
      const bool code = type == VobjType::INLINECODE;
      bool opens = code || (start < n && !is_blank(s[start]) &&
                            !(delim == '_' && p > 0 && is_ascii_alnum(s[p - 1])));
      if (opens) end = span_end(line, start, delim, count);
      if (opens && end >= n) {
        if constexpr (UnclosedSpanVisitor<Visitor>) {
          visitor.on_unclosed(type, Range{offset + p, offset + start});
        }
        opens = false;
      } else if (opens && !code) {
        // Closed right after a character of its text that is no blank, and
        // "__" not right before a letter or digit.
        opens = end > start && !is_blank(s[end - 1]) &&
                !(delim == '_' && end + 2 < n && is_ascii_alnum(s[end + 2]));
      }
      if (!opens) {
        const std::string_view opener(s + p, count);
        const Range r{offset + p, offset + start};
        if constexpr (PlainRunVisitor<Visitor>) {
          visitor.on_plain(opener, r, count);
        } else {
          for (std::size_t i = 0; i < count; ++i) {
            visitor.on_char(opener.substr(i, 1), Range{r.begin + i, r.begin + i + 1});
          }
        }
        p = start;
        return;
      }
      visitor.on_text(type, line.substr(start, end - start), Range{offset + p, offset + end + count});
      p = end + count;
    }
  };
  // The bare address at p, which runs to `end`: for http:// and https:// an
  // empty alt, for "www." the address as its alt too, both views starting
  // where the URL does (see is_bare_address).
  [[maybe_unused]] auto bare_address = [&](std::size_t end) {
    const std::string_view address(s + p, end - p);
    const bool www = (s[p] | 0x20) == 'w';
    visitor.on_link(VobjType::URL, www ? address : address.substr(0, 0), address,
                    Range{offset + p, offset + end});
    p = end;
  };
  // Where the bare address that starts at q ends, or npos; the exact
  // reading has none.
  auto address_at = [&](std::size_t q) VORN_ALWAYS_INLINE {
    if constexpr (reading == Reading::display) {
      if (may_lead_address(s[q])) return bare_address_end(line, q);
    }
    return std::string_view::npos;
  };

  // Where the masks may start a run: any character but a marker (one right
  // here needs no masks, and markup-dense text has many), and a backslash
  // for a visitor that takes escapes in its runs.
  auto run_may_start = [](unsigned char c) {
    if constexpr (EscapedRunVisitor<Visitor>) {
      if (c == '\\') return true;
    }
    return !detail::is_inline_marker(c);
  };

  while (p < n) {
    if (classes != nullptr && p >= slow_until && run_may_start(static_cast<unsigned char>(s[p]))) {
      bool vouched = true;
      const ByteMasks w = classes->at(offset + p);
      std::uint64_t backslashes = 0;
      if constexpr (EscapedRunVisitor<Visitor>) backslashes = classes->backslashes_at(offset + p);
      p += plain_run<reading>(line, p, offset + p, w, backslashes, vouched, visitor);
      if (!vouched) {
        slow_until = p + 64;
      } else if (p >= n) {
        return;
      }
    }
    const auto c = static_cast<unsigned char>(s[p]);
    if constexpr (PlainRunVisitor<Visitor>) {
      // Where the bytes are read one by one anyway (no masks, or ill-formed
      // text), a visitor that takes runs gets every plain character up to
      // the next marker in one call.
      if (!detail::is_inline_marker(c) && (classes == nullptr || p < slow_until)) {
        if (const std::size_t end = address_at(p); end != std::string_view::npos) {
          bare_address(end);
          continue;
        }
        const std::size_t limit = classes == nullptr || slow_until > n ? n : slow_until;
        std::size_t q = p;
        std::size_t chars = 0;
        do {
          std::size_t len = utf8_char_length(static_cast<unsigned char>(s[q]));
          if (len > n - q) [[unlikely]] len = n - q;
          q += len;
          ++chars;
        } while (q < limit && !detail::is_inline_marker(static_cast<unsigned char>(s[q])) &&
                 address_at(q) == std::string_view::npos);
        visitor.on_plain(std::string_view(s + p, q - p), Range{offset + p, offset + q}, chars);
        p = q;
        continue;
      }
    }
    // One object at a time: a marker, a character that a window did not
    // take (at its edge, or in ill-formed text), or any character when there
    // are no masks.
    if (c >= 0x80) {
      std::size_t len = utf8_char_length(c);
      if (len > n - p) [[unlikely]] len = n - p;
      one_char(len);
      continue;
    }
    if (!detail::inline_markers.is[c]) {
      if constexpr (reading == Reading::display) {
        if (const std::size_t end = address_at(p); end != std::string_view::npos) {
          bare_address(end);
          continue;
        }
      }
      one_char(1);
      continue;
    }
    switch (c) {
      case '\\':
        if (p + 1 >= n) {
          // A backslash that ends the line escapes nothing; it stays a
          // character so that no input is lost.
          one_char(1);
          return;
        }
        if constexpr (reading == Reading::display) {
          if (!is_ascii_punctuation(s[p + 1])) {
            one_char(1);  // escapes nothing: C:\path stays as typed
            break;
          }
        }
        {
          const std::size_t len = char_length_at(line, p + 1);
          visitor.on_char(line.substr(p + 1, len), Range{offset + p, offset + p + 1 + len});
          p += 1 + len;
        }
        break;
      case '*':
        if (p + 2 < n && s[p + 1] == '*' && s[p + 2] == '*') {
          span(VobjType::EMPHASIS, '*', 3);
        } else if (p + 1 < n && s[p + 1] == '*') {
          span(VobjType::BOLD, '*', 2);
        } else {
          span(VobjType::ITALIC, '*', 1);
        }
        break;
      case '~':
      case '_':
        if (p + 1 < n && s[p + 1] == static_cast<char>(c)) {
          span(c == '~' ? VobjType::STRIKETHROUGH : VobjType::UNDERLINE, static_cast<char>(c), 2);
        } else {
          one_char(1);
        }
        break;
      case '`':
        span(VobjType::INLINECODE, '`', 1);
        break;
      case ':':
        if constexpr (reading == Reading::exact) {
          span(VobjType::EMOJI, ':', 1);
        } else if (const std::size_t close = emoji_name_end(line, p + 1);
                   close != std::string_view::npos) {
          visitor.on_text(VobjType::EMOJI, line.substr(p + 1, close - p - 1),
                          Range{offset + p, offset + close + 1});
          p = close + 1;
        } else {
          one_char(1);
        }
        break;
      default: {  // '['
        if constexpr (reading == Reading::display) {
          if (!links_on_line) {
            links->start_line(line);
            links_on_line = true;
          }
          std::string_view alt, url;
          std::size_t end = 0;
          if (links->find(p, alt, url, end)) {
            visitor.on_link(VobjType::URL, alt, url, Range{offset + p, offset + end});
            p = end;
          } else {
            one_char(1);
          }
        } else {
          const LinkParts link = read_link(line, p + 1);
          visitor.on_link(VobjType::URL, link.alt, link.url,
                          Range{offset + p, offset + (link.end < n ? link.end : n)});
          p = link.end;
        }
        break;
      }
    }
  }
}

template <class Visitor>
void scan_inline(std::string_view line, std::size_t offset, ByteClasses* classes, Visitor& visitor,
                 Reading reading = Reading::exact) {
  if (reading == Reading::exact) {
    scan_inline_as<Reading::exact>(line, offset, classes, visitor, nullptr);
  } else {
    DisplayLinks links;
    scan_inline_as<Reading::display>(line, offset, classes, visitor, &links);
  }
}

}  // namespace vorn
