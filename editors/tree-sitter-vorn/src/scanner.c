// The tokens of the vorn markup as its renderers read it (the display
// reading). The reading is line-local: whether a "*" opens a span, a "["
// a link or an "h" a bare address is decided by looking ahead on the same
// line, and nothing carries from one line to the next but the block that a
// fence opens. So this scanner makes every token and keeps just one thing
// between tokens: what kind of character came last on the line, which the
// "__" and bare address rules look at.
//
// A tree-sitter lexer reads forward only, and a token ends where mark_end
// was last called. Two shapes follow from that. A token that may or may not
// open something (a "*", a ":", a "[") always covers just its opener and is
// told apart by reading on past it: an opener that opens nothing is plain
// text of the same length. A run of plain text ends before anything that
// might open, unread; plain text in several tokens is still plain text. And
// the kind of each line is decided by a token of no width at its start, so
// that the markers that follow need no look at the rest of the line.
//
// It calls no libc function but the allocator, which web-tree-sitter provides.

#include <stdbool.h>
#include <stdint.h>

#include "tree_sitter/alloc.h"
#include "tree_sitter/parser.h"

enum TokenType {
  LINE_TEXT,
  LINE_H1,
  LINE_H2,
  LINE_H3,
  LINE_IMAGE,
  LINE_VIDEO,
  LINE_RULE,
  LINE_FENCE,
  LINE_NOTE,
  LINE_WARNING,
  NEWLINE,
  SOFT_BREAK,
  BLOCK_NEWLINE,
  PARAGRAPH_END,
  PARAGRAPH_GOES_ON,
  SECTION1_END,
  SECTION2_END,
  SECTION3_END,
  // CHUNK_END + 4 * level + depth: the end of a chunk of that depth in the
  // document's top level (0) or a header's section (1 to 3).
  CHUNK_END,
  CHUNK_END_LAST = CHUNK_END + 15,
  HEADER_MARKER,
  IMAGE_MARKER,
  VIDEO_MARKER,
  MEDIA_ALT,
  MEDIA_MID,
  MEDIA_URL,
  MEDIA_CLOSE,
  MEDIA_TAIL,
  RULE_MARKER,
  FENCE_OPEN,
  LANGUAGE,
  INFO,
  CODE,
  FENCE_CLOSE,
  NOTE_OPEN,
  NOTE_TEXT,
  NOTE_CLOSE,
  WARNING_OPEN,
  WARNING_TEXT,
  WARNING_CLOSE,
  TEXT,
  ITALIC_OPEN,
  ITALIC_TEXT,
  ITALIC_CLOSE,
  BOLD_OPEN,
  BOLD_TEXT,
  BOLD_CLOSE,
  EMPHASIS_OPEN,
  EMPHASIS_TEXT,
  EMPHASIS_CLOSE,
  STRIKE_OPEN,
  STRIKE_TEXT,
  STRIKE_CLOSE,
  UNDERLINE_OPEN,
  UNDERLINE_TEXT,
  UNDERLINE_CLOSE,
  CODE_SPAN_OPEN,
  CODE_SPAN_TEXT,
  CODE_SPAN_CLOSE,
  EMOJI_OPEN,
  EMOJI_NAME,
  EMOJI_CLOSE,
  LINK_OPEN,
  LINK_TEXT,
  LINK_MID,
  LINK_DESTINATION,
  LINK_CLOSE,
  AUTOLINK,
  ERROR_SENTINEL,
};

// What came last on the line before the next token.
enum Before {
  BEFORE_START,   // nothing: the line (or a header's content) starts here
  BEFORE_OPENER,  // a blank, "(", '"' or "'": a bare address may start after it
  BEFORE_ALNUM,   // an ASCII letter or digit: "__" does not open after it
  BEFORE_OTHER,
};

typedef struct {
  uint8_t before;
  // Whether the next token starts a line that the document visits (not one
  // of a block's content lines): the token that tells its kind comes first.
  bool line_start;
  // What the line holds no more of, from where a link's look ahead failed
  // on to its end: a "]" or a ")" that no backslash escapes. Every later "["
  // of the line would read the same stretch to fail the same way: a line of
  // many "[" would take time in the square of its length.
  bool no_bracket;
  bool no_paren;
} Scanner;

// The lexer with what the scan needs beside it: the kind of the last
// character read, and of the last one inside the token (up to mark_end).
typedef struct {
  TSLexer *lx;
  uint8_t last;
  uint8_t marked;
  Scanner *scanner;
} Cursor;

static uint8_t kind_of(int32_t c) {
  if (c == ' ' || c == '\t' || c == '(' || c == '"' || c == '\'') return BEFORE_OPENER;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return BEFORE_ALNUM;
  return BEFORE_OTHER;
}

static bool is_blank(int32_t c) { return c == ' ' || c == '\t'; }

static bool is_alnum(int32_t c) { return kind_of(c) == BEFORE_ALNUM; }

static bool is_ascii_punctuation(int32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

static bool is_emoji_name_char(int32_t c) { return is_alnum(c) || c == '_' || c == '+' || c == '-'; }

static bool is_language_char(int32_t c) {
  return is_alnum(c) || c == '_' || c == '+' || c == '-' || c == '.' || c == '#';
}

// The lookahead character, or -1 at the end of the text. Bytes that are not
// well-formed UTF-8 (which the lexer reports as a negative character) are a
// character like any other, as U+FFFD.
static int32_t peek(Cursor *c) {
  if (c->lx->eof(c->lx)) return -1;
  return c->lx->lookahead < 0 ? 0xFFFD : c->lx->lookahead;
}

static void step(Cursor *c) {
  c->last = kind_of(c->lx->lookahead);
  c->lx->advance(c->lx, false);
}

static void mark(Cursor *c) {
  c->lx->mark_end(c->lx);
  c->marked = c->last;
}

// Whether the line ends right here: a line feed or the end of the text,
// neither read. A carriage return must be read first (see cr_ends_line).
static bool at_line_feed(Cursor *c) { return c->lx->eof(c->lx) || c->lx->lookahead == '\n'; }

// Reads a carriage return at the lookahead; true when a line feed follows
// it, so that the two end the line. Otherwise the carriage return was a
// character of the line.
static bool cr_ends_line(Cursor *c) {
  step(c);
  return !c->lx->eof(c->lx) && c->lx->lookahead == '\n';
}

// Reads the next character of the line and returns it, or -1 where the line
// ends (a carriage return that ends it is read, nothing else).
static int32_t take(Cursor *c) {
  if (at_line_feed(c)) return -1;
  const int32_t ch = peek(c);
  if (ch == '\r') return cr_ends_line(c) ? -1 : '\r';
  step(c);
  return ch;
}

static bool take_exactly(Cursor *c, int32_t ch, int n) {
  for (int i = 0; i < n; ++i) {
    if (peek(c) != ch) return false;
    step(c);
  }
  return true;
}

// The first characters of a line, read: enough to tell its kind, and what
// picks the places where chunks end.
enum { LINE_PEEK = 64 };
typedef struct {
  int32_t ch[LINE_PEEK];
  int n;
  bool ended;  // the line ends after these: a line feed (perhaps after a carriage return) or the text's end
} LineStart;

static void read_line_start(Cursor *c, LineStart *line) {
  line->n = 0;
  line->ended = false;
  while (line->n < LINE_PEEK) {
    if (at_line_feed(c)) {
      line->ended = true;
      return;
    }
    const int32_t ch = peek(c);
    step(c);
    if (ch == '\r' && !c->lx->eof(c->lx) && c->lx->lookahead == '\n') {
      line->ended = true;
      return;
    }
    line->ch[line->n++] = ch;
  }
}

static bool line_is(const LineStart *line, int32_t ch, int count, bool exactly) {
  if (line->n < count || (exactly && !(line->n == count && line->ended))) return false;
  for (int i = 0; i < count; ++i)
    if (line->ch[i] != ch) return false;
  return true;
}

// The kind of a line that is not empty.
static enum TokenType line_kind(const LineStart *line) {
  const int32_t *ch = line->ch;
  switch (ch[0]) {
    case '#': {
      int level = 0;
      while (level < 4 && level < line->n && ch[level] == '#') ++level;
      if (level > 3 || level >= line->n || ch[level] != ' ') return LINE_TEXT;
      return level == 1 ? LINE_H1 : level == 2 ? LINE_H2 : LINE_H3;
    }
    case '!':
      if (line->n > 1 && ch[1] == '[') return LINE_IMAGE;
      return line_is(line, '!', 3, true) ? LINE_WARNING : LINE_TEXT;
    case '?':
      return line->n > 1 && ch[1] == '[' ? LINE_VIDEO : LINE_TEXT;
    case '_':
      return line_is(line, '_', 3, true) ? LINE_RULE : LINE_TEXT;
    case '`':
      return line_is(line, '`', 3, false) ? LINE_FENCE : LINE_TEXT;
    case ':':
      return line_is(line, ':', 3, true) ? LINE_NOTE : LINE_TEXT;
    default:
      return LINE_TEXT;
  }
}

static bool finish(TSLexer *lx, enum TokenType type) {
  lx->result_symbol = type;
  return true;
}

// A line end (line feed, or carriage return and line feed), read whole but
// not marked.
static bool take_line_end(Cursor *c) {
  if (c->lx->eof(c->lx)) return false;
  if (c->lx->lookahead == '\r') {
    if (!cr_ends_line(c)) return false;
  } else if (c->lx->lookahead != '\n') {
    return false;
  }
  step(c);
  return true;
}

// --- Blocks -----------------------------------------------------------------

// The content of a block up to the line that is exactly three `fence`
// characters, or to the end of the text; the terminator itself when the
// content is empty. Lines are read whole, with their line ends.
static bool block_content(Cursor *c, int32_t fence, enum TokenType text, enum TokenType close,
                          const bool *valid) {
  bool empty = true;
  for (;;) {
    if (c->lx->eof(c->lx)) break;
    mark(c);
    int n = 0;
    while (n < 3 && peek(c) == fence) {
      step(c);
      ++n;
    }
    if (n == 3) {
      if (at_line_feed(c)) {
        if (!empty) return finish(c->lx, text);
        if (!valid[close]) return false;
        mark(c);
        return finish(c->lx, close);
      }
      if (peek(c) == '\r') {
        if (empty && valid[close]) mark(c);  // the terminator, if a line feed follows
        if (cr_ends_line(c)) return finish(c->lx, empty ? close : text);
      }
    }
    // A line of content, through its line feed.
    while (!c->lx->eof(c->lx) && c->lx->lookahead != '\n') step(c);
    if (!c->lx->eof(c->lx)) step(c);
    empty = false;
  }
  if (empty) return false;
  mark(c);
  return finish(c->lx, text);
}

static bool block_close(Cursor *c, int32_t fence, enum TokenType close) {
  if (!take_exactly(c, fence, 3)) return false;
  mark(c);
  return finish(c->lx, close);
}

// A stretch of a construct's line up to `stop` (0: none) or the end of
// the line; a backslash passes over the character after it, as the language
// reads an alt and an address. `any`: whether the token already holds a
// character (a carriage return read before the call).
static bool line_part(Cursor *c, int32_t stop, enum TokenType type, bool any) {
  for (;;) {
    mark(c);
    if (stop != 0 && peek(c) == stop) break;
    const int32_t ch = take(c);
    if (ch < 0) break;
    any = true;
    if (ch == '\\' && stop != 0) {
      mark(c);
      if (take(c) < 0) break;
    }
  }
  return any && finish(c->lx, type);
}

// A fence's opening line after the fence (which the line goes on after):
// the word that the HTML's language class uses, where one runs from the
// fence to a blank or the end of the line, else whatever the line holds.
static bool fence_info(Cursor *c, const bool *valid) {
  bool read = false;  // the characters of a word that turned out to be none
  if (valid[LANGUAGE] && is_language_char(peek(c))) {
    while (is_language_char(peek(c))) step(c);
    mark(c);
    read = true;
    if (at_line_feed(c) || is_blank(peek(c))) return finish(c->lx, LANGUAGE);
    if (peek(c) == '\r' && cr_ends_line(c)) return finish(c->lx, LANGUAGE);
  }
  return valid[INFO] && line_part(c, 0, INFO, read);
}

// The "]" after a media line's alt and the character after it, which the
// language passes over unread.
static bool media_mid(Cursor *c) {
  step(c);
  mark(c);
  if (take(c) >= 0) mark(c);
  return finish(c->lx, MEDIA_MID);
}

// --- Inline objects ---------------------------------------------------------

typedef struct {
  int32_t delim;
  uint8_t count;
  enum TokenType open, text, close;
} SpanKind;

static const SpanKind SPAN_ITALIC = {'*', 1, ITALIC_OPEN, ITALIC_TEXT, ITALIC_CLOSE};
static const SpanKind SPAN_BOLD = {'*', 2, BOLD_OPEN, BOLD_TEXT, BOLD_CLOSE};
static const SpanKind SPAN_EMPHASIS = {'*', 3, EMPHASIS_OPEN, EMPHASIS_TEXT, EMPHASIS_CLOSE};
static const SpanKind SPAN_STRIKE = {'~', 2, STRIKE_OPEN, STRIKE_TEXT, STRIKE_CLOSE};
static const SpanKind SPAN_UNDERLINE = {'_', 2, UNDERLINE_OPEN, UNDERLINE_TEXT, UNDERLINE_CLOSE};
static const SpanKind SPAN_CODE = {'`', 1, CODE_SPAN_OPEN, CODE_SPAN_TEXT, CODE_SPAN_CLOSE};

// Whether the span whose opener was just read (the lookahead is the first
// character of its text) opens: for all but inline code, its text starts
// with no blank, "__" comes after no letter or digit, and the first closer
// the language finds for it (a backslash passes over the character after it)
// is on the line, right after a character of the text that is no blank and,
// for "__", before no letter or digit. Inline code only needs the closer.
static bool span_opens(Cursor *c, const SpanKind *k, uint8_t before) {
  const bool code = k->delim == '`';
  if (!code) {
    if (at_line_feed(c) || is_blank(peek(c))) return false;
    if (k->delim == '_' && before == BEFORE_ALNUM) return false;
  }
  bool any = false;
  int32_t last = 0;
  int32_t ch = take(c);
  for (;;) {
    if (ch < 0) return false;
    if (ch == '\\') {
      const int32_t escaped = take(c);
      if (escaped < 0) return false;
      any = true;
      last = escaped;
      ch = take(c);
      continue;
    }
    if (ch == k->delim) {
      int run = 1;
      while (run <= k->count && peek(c) == k->delim) {
        step(c);
        ++run;
      }
      if (run >= k->count) {
        if (code) return true;
        if (!any || is_blank(last)) return false;
        return !(k->delim == '_' && run == k->count && is_alnum(peek(c)));
      }
      any = true;
      last = k->delim;
      ch = take(c);
      continue;
    }
    any = true;
    last = ch;
    ch = take(c);
  }
}

// A span's text, up to its closer.
static bool span_text(Cursor *c, const SpanKind *k) {
  bool any = false;
  for (;;) {
    if (peek(c) == k->delim) {
      mark(c);
      int run = 0;
      while (run < k->count && peek(c) == k->delim) {
        step(c);
        ++run;
      }
      if (run == k->count) return any && finish(c->lx, k->text);
      any = true;
      continue;
    }
    const int32_t ch = take(c);
    if (ch < 0) return false;
    any = true;
    if (ch == '\\' && take(c) < 0) return false;
  }
}

// A link at the "[" just read: its "]" is the first one that no backslash
// escapes, "(" follows at once, and a ")" on the line balances it
// (parentheses nest; a backslash passes over the character after it).
static bool link_opens(Cursor *c) {
  Scanner *s = c->scanner;
  if (s->no_bracket) return false;
  for (;;) {
    const int32_t ch = take(c);
    if (ch < 0) {
      s->no_bracket = true;
      return false;
    }
    if (ch == ']') break;
    if (ch == '\\' && take(c) < 0) {
      s->no_bracket = true;
      return false;
    }
  }
  if (peek(c) != '(') return false;
  step(c);
  if (s->no_paren) return false;
  int depth = 1;
  bool closes = false;  // whether any ")" came
  for (;;) {
    const int32_t ch = take(c);
    if (ch < 0) break;
    if (ch == '\\') {
      if (take(c) < 0) break;
    } else if (ch == '(') {
      ++depth;
    } else if (ch == ')') {
      closes = true;
      if (--depth == 0) return true;
    }
  }
  if (!closes) s->no_paren = true;
  return false;
}

static bool link_text(Cursor *c) {
  bool any = false;
  for (;;) {
    if (peek(c) == ']') {
      mark(c);
      return any && finish(c->lx, LINK_TEXT);
    }
    const int32_t ch = take(c);
    if (ch < 0) return false;
    any = true;
    if (ch == '\\' && take(c) < 0) return false;
  }
}

static bool link_destination(Cursor *c) {
  bool any = false;
  int depth = 1;
  for (;;) {
    if (peek(c) == ')' && depth == 1) {
      mark(c);
      return any && finish(c->lx, LINK_DESTINATION);
    }
    const int32_t ch = take(c);
    if (ch < 0) return false;
    any = true;
    if (ch == '\\') {
      if (take(c) < 0) return false;
    } else if (ch == '(') {
      ++depth;
    } else if (ch == ')') {
      --depth;
    }
  }
}

static int32_t lower(int32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Reads what a bare address starts with at an "h" or "w": "http://",
// "https://" or "www." (letters in any case), then a letter, digit or "[".
// With `mark_plain`, marks the end after each character read before any
// ":", so that the characters read are plain text if no address starts.
// 1: an address starts; 0: none, no ":" read; -1: none, a ":" read.
static int address_front(Cursor *c, bool mark_plain) {
  const char *want = lower(peek(c)) == 'w' ? "www." : "http";
  for (const char *w = want; *w; ++w) {
    const int32_t ch = peek(c);
    if (*w >= 'a' && *w <= 'z' ? lower(ch) != *w : ch != *w) return 0;
    step(c);
    if (mark_plain) mark(c);
  }
  if (want[0] == 'h') {
    if (lower(peek(c)) == 's') {
      step(c);
      if (mark_plain) mark(c);
    }
    if (!take_exactly(c, ':', 1)) return 0;
    if (!take_exactly(c, '/', 2)) return -1;
  }
  const int32_t next = peek(c);
  if (!(is_alnum(next) || next == '[')) return want[0] == 'h' ? -1 : 0;
  step(c);
  return 1;
}

// The rest of a bare address whose front was read: to the next blank, "<"
// or the end of the line, less a trailing ?!.,:;*_~'" and a trailing ")"
// where the address holds more ")" than "(". Whether a character may end
// the address depends only on the address up to it, so the end is marked
// after every one that may.
static bool autolink_rest(Cursor *c) {
  mark(c);
  int opens = 0;
  int closes = 0;
  for (;;) {
    const int32_t ch = peek(c);
    if (ch < 0 || ch == '\n' || is_blank(ch) || ch == '<') break;
    if (ch == '\r') {
      if (cr_ends_line(c)) break;
      mark(c);
      continue;
    }
    step(c);
    opens += ch == '(';
    closes += ch == ')';
    bool trimmed = false;
    switch (ch) {
      case '?': case '!': case '.': case ',': case ':': case ';':
      case '*': case '_': case '~': case '\'': case '"':
        trimmed = true;
        break;
      case ')':
        trimmed = closes > opens;
        break;
      default:
        break;
    }
    if (!trimmed) mark(c);
  }
  return finish(c->lx, AUTOLINK);
}

static bool may_lead_address(int32_t ch, uint8_t before) {
  return (before == BEFORE_START || before == BEFORE_OPENER) && (lower(ch) == 'h' || lower(ch) == 'w');
}

// Plain text from the lookahead: up to a line end or anything that might
// open an object, none of which is read. `any`: whether the token already
// holds characters.
static bool plain_text(Cursor *c, bool any) {
  for (;;) {
    const int32_t ch = peek(c);
    if (ch < 0 || ch == '\n') break;
    switch (ch) {
      case '*': case '`': case ':': case '[':
        return any && finish(c->lx, TEXT);
      case '\r':
        if (cr_ends_line(c)) return any && finish(c->lx, TEXT);
        break;
      case '~': case '_':
        step(c);
        if (peek(c) == ch) return any && finish(c->lx, TEXT);
        break;
      case '\\':
        step(c);
        if (is_ascii_punctuation(peek(c))) step(c);
        break;
      default:
        if (may_lead_address(ch, c->last)) {
          if (!any) return false;  // the caller looks at a token's first character
          if (address_front(c, false) != 0) return finish(c->lx, TEXT);
        } else {
          step(c);
        }
        break;
    }
    any = true;
    mark(c);
  }
  return any && finish(c->lx, TEXT);
}

// An opener just read: the span's opener if it opens, else plain text.
static bool opener(Cursor *c, const SpanKind *k, uint8_t before) {
  mark(c);
  return finish(c->lx, span_opens(c, k, before) ? k->open : TEXT);
}

// The inline object or plain text at the lookahead, which is no line end.
static bool inline_token(Cursor *c) {
  const uint8_t before = c->last;
  const int32_t ch = peek(c);
  switch (ch) {
    case '*': {
      int n = 0;
      while (n < 3 && peek(c) == '*') {
        step(c);
        ++n;
      }
      return opener(c, n == 3 ? &SPAN_EMPHASIS : n == 2 ? &SPAN_BOLD : &SPAN_ITALIC, before);
    }
    case '~':
    case '_':
      step(c);
      if (peek(c) == ch) {
        step(c);
        return opener(c, ch == '~' ? &SPAN_STRIKE : &SPAN_UNDERLINE, before);
      }
      mark(c);
      return plain_text(c, true);
    case '`':
      step(c);
      return opener(c, &SPAN_CODE, before);
    case ':': {
      step(c);
      mark(c);
      int n = 0;
      while (is_emoji_name_char(peek(c))) {
        step(c);
        ++n;
      }
      return finish(c->lx, n > 0 && peek(c) == ':' ? EMOJI_OPEN : TEXT);
    }
    case '[':
      step(c);
      mark(c);
      return finish(c->lx, link_opens(c) ? LINK_OPEN : TEXT);
    default:
      break;
  }
  if (may_lead_address(ch, before)) {
    const int front = address_front(c, true);
    if (front > 0) return autolink_rest(c);
    if (front < 0) return finish(c->lx, TEXT);
    mark(c);
    return plain_text(c, true);
  }
  return plain_text(c, false);
}

// --- The scanner ------------------------------------------------------------

static bool take_marker(Cursor *c, int32_t ch, int n, enum TokenType type) {
  if (!take_exactly(c, ch, n)) return false;
  mark(c);
  return finish(c->lx, type);
}

// A line end, or an empty line, at the lookahead (a line feed or a carriage
// return, already marked before); a carriage return that ends no line is
// read and makes the start of whatever comes.
static bool line_end(Scanner *s, Cursor *c, const bool *valid) {
  TSLexer *lx = c->lx;
  if (take_line_end(c)) {
    if (valid[PARAGRAPH_END] && valid[PARAGRAPH_GOES_ON]) {
      // Whether the next line goes on with the paragraph, told before the
      // line end (marked before it: of no width), from the next line's start.
      LineStart next;
      read_line_start(c, &next);
      const bool goes_on = next.n > 0 && line_kind(&next) == LINE_TEXT;
      return finish(lx, goes_on ? PARAGRAPH_GOES_ON : PARAGRAPH_END);
    }
    mark(c);
    if (valid[BLOCK_NEWLINE]) return finish(lx, BLOCK_NEWLINE);
    if (valid[SOFT_BREAK]) return finish(lx, SOFT_BREAK);
    return valid[NEWLINE] && finish(lx, NEWLINE);
  }
  // A carriage return that is a character of the line.
  if (s->line_start && valid[LINE_TEXT]) return finish(lx, LINE_TEXT);  // of no width
  bool ok = false;
  if (valid[MEDIA_ALT]) {
    ok = line_part(c, ']', MEDIA_ALT, true);
  } else if (valid[MEDIA_URL]) {
    ok = line_part(c, ')', MEDIA_URL, true);
  } else if (valid[MEDIA_TAIL]) {
    ok = line_part(c, 0, MEDIA_TAIL, true);
  } else if (valid[INFO]) {
    ok = line_part(c, 0, INFO, true);
  } else if (valid[TEXT]) {
    mark(c);
    ok = plain_text(c, true);
  }
  return ok;
}

// The level whose chunks and section may end here: 0 for the document's
// top level, 1 to 3 inside a header's section; the depth of its chunk that
// may end (-1: none), and whether its section may.
typedef struct {
  int level;
  int depth;
  bool section;
} Open;

static Open open_level(const bool *valid) {
  Open o = {0, -1, false};
  for (int n = 0; n < 4; ++n) {
    for (int d = 0; d < 4; ++d) {
      if (valid[CHUNK_END + 4 * n + d]) {
        o.level = n;
        o.depth = d;
      }
    }
    if (n > 0 && valid[SECTION1_END + n - 1]) {
      o.level = n;
      o.section = true;
    }
  }
  return o;
}

// A hash of a line's first characters: FNV-1a, then mixed (the low bits of
// FNV-1a alone are poorly spread). A chunk of depth d ends before a line
// whose hash has its low 2 + 3 * d bits clear: about one block start in 4
// ends a chunk of blocks, one in 32 a chunk of those, and so on by eights.
static uint32_t line_hash(const LineStart *line) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < line->n; ++i) {
    h ^= (uint32_t)line->ch[i];
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The next of the zero-width ends due where the line `line` starts (NULL:
// where the text ends): the open chunk, deepest first, then the section; a
// section ends before a header of its level or a higher one, and its chunks
// with it. Returns false when none is.
static bool level_end(TSLexer *lx, const bool *valid, const LineStart *line) {
  const Open o = open_level(valid);
  bool ends_section = line == NULL;
  uint32_t h = 1;
  if (line != NULL) {
    const enum TokenType kind = line_kind(line);
    const int header = kind == LINE_H1 ? 1 : kind == LINE_H2 ? 2 : kind == LINE_H3 ? 3 : 4;
    ends_section = o.level > 0 && header <= o.level;
    h = line_hash(line);
  }
  if (o.depth >= 0) {
    const uint32_t bits = (1u << (2 + 3 * o.depth)) - 1;
    if (ends_section || (line == NULL) || (h & bits) == 0) return finish(lx, CHUNK_END + 4 * o.level + o.depth);
    return false;
  }
  if (o.section && ends_section) return finish(lx, SECTION1_END + o.level - 1);
  return false;
}

static const SpanKind *const SPANS[] = {&SPAN_ITALIC, &SPAN_BOLD,      &SPAN_EMPHASIS,
                                        &SPAN_STRIKE, &SPAN_UNDERLINE, &SPAN_CODE};

static bool scan(Scanner *s, TSLexer *lx, const bool *valid) {
  if (valid[ERROR_SENTINEL]) return false;
  Cursor cur = {lx, s->before, s->before, s};
  Cursor *c = &cur;

  if (lx->eof(lx)) {
    // What is open ends with the text, innermost first, each of no width.
    mark(c);
    if (valid[PARAGRAPH_END]) return finish(lx, PARAGRAPH_END);
    return level_end(lx, valid, NULL);
  }

  // Inside a block: its content up to the terminator, then the terminator.
  if (valid[CODE]) return block_content(c, '`', CODE, FENCE_CLOSE, valid);
  if (valid[FENCE_CLOSE]) return block_close(c, '`', FENCE_CLOSE);
  if (valid[NOTE_TEXT]) return block_content(c, ':', NOTE_TEXT, NOTE_CLOSE, valid);
  if (valid[NOTE_CLOSE]) return block_close(c, ':', NOTE_CLOSE);
  if (valid[WARNING_TEXT]) return block_content(c, '!', WARNING_TEXT, WARNING_CLOSE, valid);
  if (valid[WARNING_CLOSE]) return block_close(c, '!', WARNING_CLOSE);

  // Inside an inline object, which the opener's look ahead found closed on
  // its line.
  for (unsigned i = 0; i < sizeof SPANS / sizeof SPANS[0]; ++i) {
    const SpanKind *k = SPANS[i];
    if (valid[k->close] && (!valid[k->text] || (k->delim == '`' && peek(c) == '`'))) {
      s->before = BEFORE_OTHER;
      return take_marker(c, k->delim, k->count, k->close);
    }
    if (valid[k->text]) {
      if (!span_text(c, k)) return false;
      s->before = c->marked;
      return true;
    }
  }
  if (valid[EMOJI_NAME]) {
    while (is_emoji_name_char(peek(c))) step(c);
    mark(c);
    return finish(lx, EMOJI_NAME);
  }
  if (valid[EMOJI_CLOSE]) {
    s->before = BEFORE_OTHER;
    return take_marker(c, ':', 1, EMOJI_CLOSE);
  }
  if (valid[LINK_TEXT] && peek(c) != ']') return link_text(c);
  if (valid[LINK_MID]) {
    if (!take_exactly(c, ']', 1)) return false;
    return take_marker(c, '(', 1, LINK_MID);
  }
  if (valid[LINK_DESTINATION] && peek(c) != ')') return link_destination(c);
  if (valid[LINK_CLOSE]) {
    s->before = BEFORE_OTHER;
    return take_marker(c, ')', 1, LINK_CLOSE);
  }

  // A construct's markers, after the token that told the line's kind.
  if (valid[HEADER_MARKER]) {
    while (peek(c) == '#') step(c);
    s->before = BEFORE_OPENER;
    return take_marker(c, ' ', 1, HEADER_MARKER);
  }
  if (valid[IMAGE_MARKER]) return take_exactly(c, '!', 1) && take_marker(c, '[', 1, IMAGE_MARKER);
  if (valid[VIDEO_MARKER]) return take_exactly(c, '?', 1) && take_marker(c, '[', 1, VIDEO_MARKER);
  if (valid[RULE_MARKER]) return take_marker(c, '_', 3, RULE_MARKER);
  if (valid[FENCE_OPEN]) return take_marker(c, '`', 3, FENCE_OPEN);
  if (valid[NOTE_OPEN]) return take_marker(c, ':', 3, NOTE_OPEN);
  if (valid[WARNING_OPEN]) return take_marker(c, '!', 3, WARNING_OPEN);

  if (lx->lookahead == '\n' || lx->lookahead == '\r') {
    mark(c);
    const bool ok = line_end(s, c, valid);
    s->before = c->marked;
    return ok;
  }

  // The start of a line: its kind, from as much of it as that takes.
  if (s->line_start) {
    if (!valid[LINE_TEXT]) return false;
    mark(c);
    LineStart line;
    read_line_start(c, &line);
    if (level_end(lx, valid, &line)) return true;
    const enum TokenType kind = line_kind(&line);
    return valid[kind] && finish(lx, kind);
  }

  // The rest of a construct's line.
  if (valid[MEDIA_ALT] && peek(c) != ']') return line_part(c, ']', MEDIA_ALT, false);
  if (valid[MEDIA_MID] && peek(c) == ']') return media_mid(c);
  if (valid[MEDIA_URL] && peek(c) != ')') return line_part(c, ')', MEDIA_URL, false);
  if (valid[MEDIA_CLOSE] && peek(c) == ')') return take_marker(c, ')', 1, MEDIA_CLOSE);
  if (valid[MEDIA_TAIL]) return line_part(c, 0, MEDIA_TAIL, false);
  if (valid[LANGUAGE] || valid[INFO]) return fence_info(c, valid);

  if (valid[TEXT]) {
    const bool ok = inline_token(c);
    s->before = c->marked;
    return ok;
  }
  return false;
}

void *tree_sitter_vorn_external_scanner_create(void) {
  Scanner *s = (Scanner *)ts_calloc(1, sizeof(Scanner));
  if (s != NULL) s->line_start = true;
  return s;
}

void tree_sitter_vorn_external_scanner_destroy(void *payload) { ts_free(payload); }

unsigned tree_sitter_vorn_external_scanner_serialize(void *payload, char *buffer) {
  const Scanner *s = (const Scanner *)payload;
  buffer[0] = (char)s->before;
  buffer[1] = (char)s->line_start;
  buffer[2] = (char)(s->no_bracket | s->no_paren << 1);
  return 3;
}

void tree_sitter_vorn_external_scanner_deserialize(void *payload, const char *buffer, unsigned length) {
  Scanner *s = (Scanner *)payload;
  // No state at all: the start of the document.
  s->before = length > 0 ? (uint8_t)buffer[0] : BEFORE_START;
  s->line_start = length > 1 ? buffer[1] != 0 : true;
  s->no_bracket = length > 2 && (buffer[2] & 1) != 0;
  s->no_paren = length > 2 && (buffer[2] & 2) != 0;
}

bool tree_sitter_vorn_external_scanner_scan(void *payload, TSLexer *lexer, const bool *valid_symbols) {
  Scanner *s = (Scanner *)payload;
  if (!scan(s, lexer, valid_symbols)) return false;
  const TSSymbol made = lexer->result_symbol;
  // A line the document visits starts after a line end, but not after the
  // end of a block's opening line: its content lines follow. A section's
  // end stands at the start of the line that ends it.
  const bool section_end = made >= SECTION1_END && made <= CHUNK_END_LAST;
  s->line_start = made == NEWLINE || made == SOFT_BREAK || section_end;
  // The line kinds come first in the list.
  if (made <= LINE_WARNING || made == NEWLINE || made == SOFT_BREAK || made == BLOCK_NEWLINE ||
      made == PARAGRAPH_END || made == PARAGRAPH_GOES_ON || section_end) {
    s->before = BEFORE_START;
    s->no_bracket = s->no_paren = false;  // what they say is of one line
  }
  return true;
}
