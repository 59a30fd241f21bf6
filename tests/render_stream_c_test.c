/* The stream renderer through the C library, compiled as C99: after every
 * piece, what the callback received followed by the tail is vorn_render's
 * output for the text so far; at the end the callback holds vorn_render's
 * output for the whole text. Random documents, random cuts and one byte at a
 * time, in each format; then the errors. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorn_render.h"

/* A growing byte string. {0} is a valid empty one, but data stays NULL until the first append;
   size leaves out the closing NUL. Whoever declares the buffer frees data. */
typedef struct {
  char *data;
  size_t size, capacity;
} buffer;

/* Keeps one byte spare for the NUL and doubles what is needed: 5 bytes into an empty buffer need 6
   and allocate 12. Appending nothing to {0} still allocates, which turns data into "". The bytes
   must not lie inside b itself, since realloc may move it. */
static void append(buffer *b, const char *bytes, size_t size) {
  if (b->size + size + 1 > b->capacity) {
    b->capacity = (b->size + size + 1) * 2;
    b->data = realloc(b->data, b->capacity);
    if (b->data == NULL) abort();
  }
  memcpy(b->data + b->size, bytes, size);
  b->size += size;
  b->data[b->size] = '\0';
}

/* The context has to be a buffer. Returning 0 tells the renderer to go on. */
static int collect(void *context, const char *bytes, size_t size) {
  append(context, bytes, size);
  return 0;
}

static int failures = 0;

/* Returns from the enclosing function on failure, so it fits only functions returning void. One
   failed check ends that stream's test, while the documents after it still run. */
#define CHECK(cond, ...)                              \
  do {                                                \
    if (!(cond)) {                                    \
      fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                   \
      fputc('\n', stderr);                            \
      ++failures;                                     \
      return;                                         \
    }                                                 \
  } while (0)

/* The fixed seed gives the same documents and cuts on every run. Unsigned arithmetic wraps by
   definition, and the result is taken from bits 16 to 30, as the low bits of such a generator
   repeat quickly. Values run from 0 to 32767. */
static unsigned seed = 12345u;
static unsigned next_random(void) {
  seed = seed * 1103515245u + 12345u;
  return (seed >> 16) & 0x7fff;
}

/* The longest prefix of the first `n` bytes that ends on a whole character. */
static size_t whole_prefix(const char *doc, size_t size, size_t n) {
  while (n < size && (((unsigned char)doc[n]) & 0xC0) == 0x80) --n;
  /* Here n is size or the start of a character. For the bytes C3 A9, a cut at 1 falls on A9 and
     steps back to 0. */
  return n;
}

/* Reuses the allocation of out. The empty append makes data a terminated string even when nothing
   is rendered, as the caller compares and prints it. A prefix that does not render leaves nothing
   to compare with, hence the abort. */
static void render_prefix(const char *doc, size_t n, const vorn_render_options *o, buffer *out) {
  out->size = 0;
  append(out, "", 0);
  if (vorn_render(doc, n, o, collect, out, NULL) != VORN_RENDER_OK) abort();
}

/* Streams `doc` in pieces of at most `most` bytes (1: one at a time). */
static void check_stream(const char *doc, size_t size, const vorn_render_options *o,
                         unsigned most) {
  /* committed only grows, through the callback; got and expected are rebuilt after every piece. */
  buffer committed = {0}, expected = {0}, got = {0};
  int status = -1;
  vorn_render_stream *s = vorn_render_stream_new(o, collect, &committed, &status);
  size_t at = 0;
  append(&committed, "", 0);
  CHECK(s != NULL && status == VORN_RENDER_OK, "vorn_render_stream_new: %d", status);
  while (at < size) {
    /* With most 7 this gives 1 to 7 bytes; with most 1 it gives 1 and draws no random number. The
       last piece is shortened to what remains. */
    size_t n = 1 + (most > 1 ? next_random() % most : 0);
    const char *tail;
    size_t tail_size;
    if (n > size - at) n = size - at;
    CHECK(vorn_render_stream_push(s, doc + at, n, NULL) == VORN_RENDER_OK, "push");
    at += n;
    CHECK(vorn_render_stream_tail(s, &tail, &tail_size) == VORN_RENDER_OK, "tail");
    got.size = 0;
    append(&got, committed.data, committed.size);
    append(&got, tail, tail_size);
    /* A piece may end inside a character. The stream's output then stands for the text before that
       character, so the reference is rendered from the same shorter prefix. */
    render_prefix(doc, whole_prefix(doc, size, at), o, &expected);
    CHECK(got.size == expected.size && memcmp(got.data, expected.data, got.size) == 0,
          "format %d after %zu bytes of \"%s\":\n  got      \"%s\"\n  expected \"%s\"", o->format,
          at, doc, got.data, expected.data);
  }
  /* After finish no tail is added: the callback alone must have received the whole output. */
  CHECK(vorn_render_stream_finish(s, NULL) == VORN_RENDER_OK, "finish");
  render_prefix(doc, size, o, &expected);
  CHECK(
      committed.size == expected.size && memcmp(committed.data, expected.data, expected.size) == 0,
      "final output of \"%s\"", doc);
  CHECK(vorn_render_stream_push(s, "x", 1, NULL) == VORN_RENDER_CLOSED, "push after finish");
  vorn_render_stream_free(s);
  free(committed.data);
  free(expected.data);
  free(got.data);
}

/* Fragments that form or break constructs when joined. Each is well-formed UTF-8 by itself, so any
   sequence of them is too, and render_prefix can render it. The line feed is listed twice to come
   up more often. */
static const char *const pieces[] = {"a",
                                     "word ",
                                     " ",
                                     "\xC3\xA9",
                                     "\xE4\xB8\xAD",
                                     "\xF0\x9F\x98\x80",
                                     "*",
                                     "**",
                                     "_",
                                     "~~",
                                     "`",
                                     ":",
                                     ":smile:",
                                     "[",
                                     "](",
                                     ")",
                                     "[a](b)",
                                     "\\",
                                     "\n",
                                     "\n",
                                     "\r\n",
                                     "\r",
                                     "# ",
                                     "\n```c\n",
                                     "\n:::\n",
                                     "\n!!!\n",
                                     "```",
                                     "\n![i](x.png)\n",
                                     "\n___\n",
                                     "<&>"};

static void random_documents(void) {
  static const int formats[] = {VORN_RENDER_HTML, VORN_RENDER_JSON, VORN_RENDER_TEXT};
  char doc[2048];
  int n, f;
  for (n = 0; n < 150; ++n) {
    size_t size = 0;
    int k = (int)(next_random() % 40);
    doc[0] = '\0';
    while (k-- > 0) {
      const char *p = pieces[next_random() % (sizeof pieces / sizeof pieces[0])];
      memcpy(doc + size, p, strlen(p) + 1);
      size += strlen(p);
    }
    for (f = 0; f < 3; ++f) {
      vorn_render_options o;
      memset(&o, 0, sizeof o);
      o.format = formats[f];
      o.sourcepos = n % 2;
      o.exact = n % 3 == 0;
      o.merge_text = n % 4 < 2; /* JSON's plain-text runs; the other formats ignore it */
      check_stream(doc, size, &o, 1);
      check_stream(doc, size, &o, 7);
    }
  }
}

static void errors(void) {
  buffer out = {0};
  size_t bad = 0;
  int status = -1;
  const char *tail;
  size_t tail_size;
  vorn_render_stream *s = vorn_render_stream_new(NULL, collect, &out, &status);
  CHECK(s != NULL, "new");
  CHECK(vorn_render_stream_push(s, "ok\nno", 5, &bad) == VORN_RENDER_OK, "push");
  CHECK(vorn_render_stream_push(s, "\xC3", 1, &bad) == VORN_RENDER_OK, "a cut character waits");
  CHECK(vorn_render_stream_push(s, "(\n", 2, &bad) == VORN_RENDER_INVALID_INPUT && bad == 5,
        "ill-formed at 5, got %zu", bad);
  /* What came before the bad byte, rendered complete: "ok\nno" as a whole text. */
  CHECK(out.size == 17 && memcmp(out.data, "<p>ok<br>\nno</p>\n", 17) == 0, "the text before the error, complete");
  bad = 0;
  CHECK(vorn_render_stream_finish(s, &bad) == VORN_RENDER_INVALID_INPUT && bad == 5,
        "stays stopped");
  CHECK(
      vorn_render_stream_tail(s, &tail, &tail_size) == VORN_RENDER_INVALID_INPUT && tail_size == 0,
      "no tail once stopped");
  vorn_render_stream_free(s);

  s = vorn_render_stream_new(NULL, collect, &out, NULL);
  CHECK(vorn_render_stream_push(s, "x\xE2\x82", 3, &bad) == VORN_RENDER_OK, "push");
  CHECK(vorn_render_stream_finish(s, &bad) == VORN_RENDER_INVALID_INPUT && bad == 1,
        "ends inside a character");
  vorn_render_stream_free(s);

  {
    vorn_render_options o;
    memset(&o, 0, sizeof o);
    o.format = 7;
    CHECK(vorn_render_stream_new(&o, collect, &out, &status) == NULL &&
              status == VORN_RENDER_BAD_ARGUMENT,
          "unknown format");
    o.format = VORN_RENDER_HTML;
    o.lang = "en_GB";
    CHECK(vorn_render_stream_new(&o, collect, &out, &status) == NULL &&
              status == VORN_RENDER_BAD_ARGUMENT,
          "bad lang");
    CHECK(vorn_render_stream_new(NULL, NULL, NULL, &status) == NULL &&
              status == VORN_RENDER_BAD_ARGUMENT,
          "no callback");
    CHECK(vorn_render_stream_push(NULL, "x", 1, NULL) == VORN_RENDER_BAD_ARGUMENT, "no stream");
  }
  vorn_render_stream_free(NULL);
  free(out.data);
}

/* Failures are counted across both tests and turned into exit status 1 for the test runner. */
int main(void) {
  random_documents();
  errors();
  if (failures != 0) {
    fprintf(stderr, "%d failures\n", failures);
    return 1;
  }
  return 0;
}
