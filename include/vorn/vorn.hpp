// vorn: the C++ interface of the parser (C++20, namespace vorn).
//
// This header is the whole documentation of the C++ interface; the headers it
// includes under <vorn/core/> hold the implementation and are not meant to
// be read or included on their own. CMake: link `vorn::cpp`.
//
// The markup is read line by line into a flat sequence of objects: at most
// one line construct per line (header, image, video, rule, code/note/warning
// block), then the inline objects of the whole line (characters, spans,
// emoji, links; a construct's markers included), then one newline (NL).
// Lines that a block consumes are not visited. Malformed markup is never an
// error: an unclosed span takes the rest of its line, an unclosed block the
// rest of the text.
//
// ---------------------------------------------------------------------------
// Two ways in
//
//   std::vector<Vobj> parse(std::string_view text);
//       Every object, owned (std::string payloads). Simple, and about as
//       slow as one allocation per character makes it.
//
//   template <ScanVisitor V> void scan(std::string_view text, V& visitor);
//       The zero-copy scan: every object is handed to `visitor`, in document
//       order, as views into `text` together with its source range. The scan
//       allocates nothing and builds nothing; it reads the text about once.
//
//   template <ScanVisitor V> void scan_valid(std::string_view text, V& visitor);
//       The same scan, somewhat faster, for a text already checked with
//       find_invalid() (or known to be well-formed UTF-8 by other means):
//       it skips the work of reading ill-formed bytes the way scan() does.
//       On ill-formed text it still never reads outside `text`, but which
//       bytes make up a plain character is then unspecified.
//
// ---------------------------------------------------------------------------
// Two readings
//
//   vorn::scan(text, visitor, vorn::Reading::display);   (and scan_valid)
//
// The language reads every ":" as an emoji name that runs to the next ":" or
// the end of the line, and takes the character after a link's "]" as read,
// whatever it is: that is its definition, what parse(), vorn_parse and the
// vorn tool give, and the scan's default (Reading::exact). Ordinary prose is
// full of colons and brackets, so "Note: **bold**" or "See [1] and (2)" read
// that way are not what their writer meant; nor are "2 * 3 * 4", "snake__case"
// or "C:\path" read as spans and escapes. The display reading, which the
// renderers show, differs in nine points only:
//   1. A ":" opens an emoji only where a name of ASCII letters, digits, "_",
//      "+" and "-" follows and a ":" closes it on the line (":smile:",
//      ":+1:", ":t-rex:"); its range is ":name:". Any other ":" is a CHAR.
//   2. A "[" opens a link only where its "]" (found as the language finds
//      it, escapes skipped) is followed at once by "(", and a ")" on the line
//      balances that "(" (nested parentheses counted, a character after a
//      backslash skipped): "[Foo](wiki/Foo_(bar))" is one link. The range
//      runs from "[" through that ")"; any other "[" is a CHAR. `url` is the
//      address as written: in it "\(", "\)" and "\\" stand for "(", ")"
//      and "\", and vorn::for_each_address_piece(url, f) hands `f` the
//      pieces of the address they stand for, without copying.
//   3. A UTF-8 byte-order mark at the very start is no part of the document:
//      the first line starts after it (ranges still count its bytes).
//   4. A line construct's line yields no inline objects of its markers: an
//      image, video, rule or block line gives its one object (and its NL);
//      a header gives its object, then the inline objects of its content,
//      which start after "# ". (The exact reading scans the whole line, so
//      "___" also gives an UNDERLINE of "_".)
//   5. (For the renderers: a code block's language is the word after its
//      fence; the scan hands the block as in the exact reading.)
//   6. Spans open at word edges: "*", "**", "***", "~~" and "__" only where
//      the character after the opener is no blank (space or tab), and every
//      span (inline code too) only where the closer the language finds for
//      it lies on the same line, for all but inline code right after a
//      character of its text that is no blank (so no empty span opens).
//      Otherwise the opener's characters are CHARs and the scan goes on
//      after them: "2 * 3 * 4" and "2**8" stay as typed. A visitor with
//      `void on_unclosed(VobjType, Range opener)` hears of each opener that
//      stays a character because nothing closes it on its line, before the
//      characters come.
//   7. "__" opens nowhere right after an ASCII letter or digit, and a closer
//      right before one does not count: "snake__case__name" stays as typed.
//   8. A backslash escapes ASCII punctuation only; before anything else, and
//      at the end of a line, it is a CHAR of its own ("C:\path"). A span's
//      `text` (but inline code's) and a link's `alt` are views as written:
//      vorn::for_each_text_piece(text, f) hands `f` the pieces they show,
//      each escape's backslash dropped.
//   9. Bare web addresses are links: where a CHAR would start, at the start
//      of a line or after a blank, "(", '"' or "'", "http://", "https://"
//      or "www." (any case) and then a letter, digit or "[" start a URL that
//      runs to the next blank or "<" or the end of the line, less what ends
//      a sentence (trailing ?!.,:;*_~'" and a ")" that no "(" in it
//      balances). Its `alt` and `url` are views that start at the same byte,
//      as no bracketed link's do (vorn::is_bare_address(alt, url)): for
//      http(s) an empty alt and the address, for "www." the address as both;
//      vorn::for_each_link_url_piece(alt, url, f) hands `f` the URL a link
//      stands for ("https://" before a "www." address; a bracketed link's
//      address with its escapes read).
// Everything else reads alike. Both readings copy nothing and take time in
// proportion to the text (see below for the one allocation).
//
// ---------------------------------------------------------------------------
// The visitor
//
// A visitor is any type with these members (`ScanVisitor` checks them). The
// last argument is always the object's source range (see Range below).
//
//   void on_char(std::string_view ch, Range);          CHAR: one character,
//                                                       1 to 4 bytes
//   void on_text(VobjType type, std::string_view text, Range);
//       ITALIC, BOLD, EMPHASIS, STRIKETHROUGH, UNDERLINE, INLINECODE, EMOJI:
//       the raw text between the markers (backslashes kept, never scanned
//       again). span_closed() tells whether the closing marker was found
//       (in the display reading it always was).
//   void on_link(VobjType type, std::string_view alt, std::string_view url, Range);
//       URL (inline link; link_closed() tells whether it was complete),
//       IMAGE and VIDEO lines.
//   void on_header(std::uint8_t level, std::string_view content, Range);
//       HEADER, level 1 to 3; `content` is the line after "# ", "## " or "### ".
//   void on_block(VobjType type, BlockText text, Range);
//       CODEBLOCK, NOTE, WARNING. The block's text is its content lines, each
//       followed by a line feed (a line that ended in CR LF loses the CR).
//       `text.raw` is the stretch of the input that holds those lines; where
//       the input has plain line feeds and a final one, it is the text itself
//       (`text.is_raw()`). Otherwise `text.for_each_piece(f)` calls `f` with
//       views whose concatenation is the text; `text.to_string()` joins them.
//       A code block's language is always "plain" (see `code_block_language`);
//       the rest of its opening line is at the start of its range.
//   void on_rule(Range);                                HR
//   void on_newline(Range);                             NL
//
// Optionally, plain characters in bulk:
//   void on_plain(std::string_view run, Range, std::size_t chars);
//       When the visitor has this member, runs of plain characters (those
//       that are not escaped) come through it, one or more characters a call,
//       instead of one on_char each: `run` is exactly those characters'
//       bytes, `Range` exactly covers them (a long stretch of text may come as
//       several runs), and `chars` says how many characters they are.
//       Escaped characters come through on_char (but see on_escaped_run).
//       A renderer or highlighter that copies text, or a counter of columns,
//       gains much.
//   void on_escaped_run(std::string_view run, Range, std::size_t chars);
//       With on_plain, optionally: runs that hold escaped characters too
//       come through here in bulk, instead of stopping at each escape. Every
//       backslash in `run` escapes the character right after it and is no
//       character itself (the run a\*b holds the characters a, *, b);
//       `chars` counts the characters. A backslash that ends a line still
//       comes through on_plain or on_char. For a visitor that keeps the
//       characters and not their ranges, text with many escapes gets much
//       cheaper.
//
// Derive from `IgnoreObjects` to get empty members for the objects you do not
// care about (the members are plain, not virtual: yours hide its own). It has
// no on_plain, so on_char sees every character.
//
// The members may throw; an exception leaves the scan at once and reaches the
// caller of scan(). The scan has no other way to fail.
//
// ---------------------------------------------------------------------------
// Source ranges
//
// `Range{begin, end}` is the half-open range of byte offsets into `text` that
// an object came from:
//   - CHAR: the bytes of the character; for an escaped one, the backslash too.
//     A backslash that ends a line is a CHAR of its own, covering itself.
//   - A span: from its opening marker through its closing one; when it is not
//     closed, to the end of the line.
//   - An inline link: from "[" through ")"; when incomplete, to the end of the
//     line. A bare address (display reading): the address itself.
//   - HEADER, IMAGE, VIDEO, HR: the whole line, without its line break.
//   - A block: from the start of its opening line through its terminator line
//     (without that line's break); with no terminator, to the end of the text.
//   - NL: the line break that ends the line: the carriage return that the line
//     lost (a line ended by CR LF) and the line feed. Empty (begin == end) at
//     the end of a text that has no final line feed.
// Ranges come in document order (begin never decreases), lie inside the text,
// and the ranges of a line's inline objects tile the line: their bytes,
// joined, are the line itself (without its line break). A construct's range
// holds the ranges of its line's inline objects. A block's NL (the break of
// its opening line) comes after the block and lies inside the block's range.
//
// ---------------------------------------------------------------------------
// Input, lifetime, ownership, threads
//
// - `text` is UTF-8, borrowed for the call; it need not be NUL-terminated and
//   may hold NUL bytes. Every view handed to a visitor points into `text` (or,
//   for a joined block piece, is a static "\n") and lives as long as `text`.
// - parse() returns objects that own their strings; nothing points into
//   `text` afterwards.
// - Ill-formed input: scan() and parse() never read outside `text` and never
//   fail, but on ill-formed UTF-8 a CHAR may hold a stray or cut-off sequence.
//   Call find_invalid() first to reject such input the way every vorn tool
//   does: it returns the offset of the first ill-formed sequence or NUL byte.
// - No function keeps state between calls or touches shared data: any of them
//   may run on several threads at once, each on its own (or the same
//   read-only) text. A visitor is used by one scan at a time.
// - The display reading allocates on one kind of line only: one where a
//   link's address is left open with more than 64 parentheses open at once
//   (about 8 bytes for each, kept for the rest of the scan; without that
//   memory it counts again for each link, slower, with the same objects).
// - Nothing else here allocates but parse() and BlockText::to_string(), which
//   throw std::bad_alloc when memory runs out.
//
// ---------------------------------------------------------------------------
// Example: the links of a text, with their offsets.
//
//   struct Links : vorn::IgnoreObjects {
//     void on_link(vorn::VobjType, std::string_view alt, std::string_view url,
//                  vorn::Range r) { std::printf("%zu: %.*s\n", r.begin, ...); }
//   };
//   Links links;
//   vorn::scan(text, links);
#pragma once

// Below C++20 the headers cannot compile: say so once, and stop there
// rather than bury it under errors from deep inside them.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "vorn's C++ headers need C++20: compile with -std=c++20 (or later)"
#include <vorn/compilation-stops-here-c++20-needed>
#else

#include <vorn/core/lines.hpp>
#include <vorn/core/parse.hpp>
#include <vorn/core/scan.hpp>
#include <vorn/core/source_range.hpp>
#include <vorn/core/utf8.hpp>
#include <vorn/core/vobj.hpp>

namespace vorn {

// Already declared by the headers above, listed here as the interface:
//
//   enum class VobjType : std::uint8_t { NL = 0, CHAR = 1, ITALIC = 2, BOLD = 3,
//     EMPHASIS = 4, STRIKETHROUGH = 5, UNDERLINE = 6, URL = 7, EMOJI = 8,
//     INLINECODE = 9, CODEBLOCK = 10, IMAGE = 11, VIDEO = 12, HEADER = 13,
//     HR = 14, NOTE = 15, WARNING = 16 };       the codes never change
//
//   constexpr std::string_view vobj_type_name(VobjType type);   "NL", "CHAR", ...
//
//   struct Vobj { VobjType vobj_type; VobjData data; };     one owned object
//   using VobjData = std::variant<Char, Text, ImageVideoUrl, CodeBlock, Header, None>;
//     Char {std::string text}            CHAR
//     Text {std::string text}            the spans, EMOJI, NOTE, WARNING
//     ImageVideoUrl {std::string alt, url}       URL, IMAGE, VIDEO
//     CodeBlock {std::string language, code}     CODEBLOCK ("plain")
//     Header {std::uint8_t level; std::string content}   HEADER
//     None {}                            NL, HR
//
//   std::vector<Vobj> parse(std::string_view text);
//   template <ScanVisitor V> void scan(std::string_view text, V& visitor);
//   template <ScanVisitor V> void scan(std::string_view text, V& visitor, Reading reading);
//   template <ScanVisitor V> void scan_valid(std::string_view text, V& visitor);
//   template <ScanVisitor V> void scan_valid(std::string_view text, V& visitor, Reading reading);
//   enum class Reading { exact, display };
//   template <class F> void for_each_address_piece(std::string_view url, F&& f);
//   template <class F> void for_each_text_piece(std::string_view text, F&& f);
//   template <class F> void for_each_link_url_piece(std::string_view alt, std::string_view url, F&& f);
//   constexpr bool is_bare_address(std::string_view alt, std::string_view url);
//
//   struct Range { std::size_t begin, end; std::size_t size() const; };
//   constexpr bool span_closed(VobjType type, std::string_view text, Range r);
//   constexpr bool link_closed(std::string_view alt, std::string_view url, Range r);
//   constexpr std::size_t span_marker_length(VobjType type);   1, 2 or 3; 0 if not a span
//
//   std::size_t find_invalid(std::string_view text) noexcept;
//       Byte offset of the first ill-formed UTF-8 sequence (overlong forms,
//       surrogates, code points above U+10FFFF, stray or missing continuation
//       bytes, a sequence cut off by the end) or NUL byte, whichever comes
//       first; std::string_view::npos when the text is well-formed.

// A visitor that ignores every object: derive from it and define only the
// members you need.
struct IgnoreObjects {
  void on_char(std::string_view, Range) noexcept {}
  void on_text(VobjType, std::string_view, Range) noexcept {}
  void on_link(VobjType, std::string_view, std::string_view, Range) noexcept {}
  void on_header(std::uint8_t, std::string_view, Range) noexcept {}
  void on_block(VobjType, BlockText, Range) noexcept {}
  void on_rule(Range) noexcept {}
  void on_newline(Range) noexcept {}
};

}  // namespace vorn

#endif  // C++20
