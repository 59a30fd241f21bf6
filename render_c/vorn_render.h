/*
 * vorn_render.h: vorn's renderers from C (libvorn-render).
 *
 * Renders a document of the markup as HTML, JSON Lines or plain text, writing
 * the output through a callback in pieces of at most 16 KiB, as it is
 * produced: no object array is built and memory stays flat whatever the
 * document's size. The formats are those of the vorn-render tool (see
 * vorn-render(1)); the output is byte for byte the same.
 *
 * Thread safety: the library keeps no state; vorn_render may run on any
 * number of threads at once, and so may streams (one thread per stream at a
 * time).
 *
 * Compiles as C99 and as C++.
 */
#ifndef VORN_RENDER_H
#define VORN_RENDER_H

#include <stddef.h>

#if defined(VORN_RENDER_BUILDING) && defined(__GNUC__)
#define VORN_RENDER_API __attribute__((visibility("default")))
#else
#define VORN_RENDER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_RENDER_VERSION_MAJOR 0
#define VORN_RENDER_VERSION_MINOR 3
#define VORN_RENDER_VERSION_PATCH 0
#define VORN_RENDER_VERSION_STRING "0.3.0"

/* Output formats. */
#define VORN_RENDER_HTML 0 /* HTML5 fragment (or page, with `standalone`) */
#define VORN_RENDER_JSON 1 /* one JSON object per line per document object */
#define VORN_RENDER_TEXT 2 /* plain text, one line per line of the document */

/* Results of vorn_render. */
#define VORN_RENDER_OK 0            /* all of the output was written */
#define VORN_RENDER_INVALID_INPUT 1 /* ill-formed UTF-8 or a NUL byte; nothing written */
#define VORN_RENDER_WRITE_FAILED 2  /* the callback returned non-zero; output stops there */
#define VORN_RENDER_BAD_ARGUMENT 3  /* NULL callback, NULL text with a length, bad format or lang \
                                     */
#define VORN_RENDER_CLOSED 4        /* a stream already finished; nothing done */
#define VORN_RENDER_NO_MEMORY 5     /* a stream could not grow its buffer; it stops */

typedef struct vorn_render_options {
  int format;        /* VORN_RENDER_HTML, _JSON or _TEXT */
  int standalone;    /* HTML: non-zero for a whole page */
  const char *title; /* HTML page title; NULL or "": the first header's text, or "vorn" */
  const char *css;   /* HTML page: URL of a stylesheet to link; NULL or "": the built-in one */
  int sourcepos;     /* HTML: data-sourcepos on blocks; JSON: "begin" and "end" offsets */
  int unsafe;        /* HTML: keep URLs of every scheme (still encoded). Trusted input only. */
  const char *lang;  /* HTML page: <html lang>, a language tag such as "en" or "pt-BR";
                        NULL or "": "en". Not well-formed: VORN_RENDER_BAD_ARGUMENT. */
  int exact;         /* non-zero: the language's exact reading instead of the display
                        reading (every ":" an emoji, every "[" a link; see vorn-render(1)) */
  int links;         /* text: non-zero puts a link's address after its text, " (URL)",
                        where the text does not already say it and the URL is kept */
  int merge_text;    /* JSON: non-zero gives a line's consecutive plain characters as one
                        {"type":"TEXT","text":"..."} object (with its range under
                        `sourcepos`) instead of one CHAR object each */
} vorn_render_options;

/*
 * Receives the output: `size` bytes at `bytes` (not NUL-terminated), valid
 * only during the call. Returns 0 to go on, anything else to stop (a write
 * error); vorn_render then returns VORN_RENDER_WRITE_FAILED.
 */
typedef int (*vorn_render_write)(void *context, const char *bytes, size_t size);

/*
 * Renders the `length` bytes at `text` (UTF-8, need not be NUL-terminated;
 * NULL with length 0 is the empty document) with `options` (NULL: an HTML
 * fragment, safe URLs, no positions), calling `write(context, ...)` with the
 * output in order.
 *
 * Returns VORN_RENDER_OK, or:
 *  - VORN_RENDER_INVALID_INPUT when the text is not well-formed UTF-8 or holds
 *    a NUL byte; `*invalid_at` (when not NULL) is then the byte offset of the
 *    first such sequence or NUL, and nothing has been written.
 *  - VORN_RENDER_WRITE_FAILED when `write` returned non-zero.
 *  - VORN_RENDER_BAD_ARGUMENT for a NULL `write`, a NULL `text` with a
 *    non-zero length, an unknown format, or a `lang` that is not a
 *    well-formed language tag; nothing is written.
 * The library allocates nothing on the heap and never calls back after it
 * returns.
 */
VORN_RENDER_API int vorn_render(const char *text, size_t length, const vorn_render_options *options,
                                vorn_render_write write, void *context, size_t *invalid_at);

/*
 * Streams: a document rendered as it arrives (an assistant's reply token by
 * token, a message being typed, a log as it grows).
 *
 *   int status;
 *   vorn_render_stream *s = vorn_render_stream_new(&options, write, context, &status);
 *   while (more) vorn_render_stream_push(s, piece, size, &bad);   // finished lines to `write`
 *   vorn_render_stream_tail(s, &tail, &tail_size);                // the rest, for now
 *   vorn_render_stream_finish(s, &bad);                           // the rest, to `write`
 *   vorn_render_stream_free(s);
 *
 * Pieces may be of any size and may end anywhere: inside a character,
 * between CR and LF, inside a marker. After each push, what `write` has
 * received followed by the tail is, byte for byte, what vorn_render gives
 * for all the text pushed so far (up to its last whole character: the bytes
 * of an unfinished one wait for the rest); after finish, `write` has
 * received exactly vorn_render's output for the whole text. What `write`
 * received is never taken back: only the unfinished line (and the end tags
 * of an open paragraph or block) is in the tail.
 *
 * A push costs time in proportion to its own bytes, the tail in proportion
 * to the unfinished line; the stream keeps that line and a small state,
 * never the document. Where a start tag needs what comes later, the element
 * waits whole: with `sourcepos` in HTML, a paragraph or block (its
 * data-sourcepos holds its end); with `standalone` and no `title`, the whole
 * output until the first header (the page's title) has arrived.
 *
 * One stream serves one thread at a time; streams are independent.
 */
typedef struct vorn_render_stream vorn_render_stream;

/*
 * Creates a stream with `options` (NULL: an HTML fragment, safe URLs, no
 * positions; the strings are copied) writing through `write(context, ...)`.
 * Returns NULL, with `*status` (when not NULL) VORN_RENDER_BAD_ARGUMENT for a
 * NULL `write`, an unknown format or a `lang` that is not a well-formed
 * language tag, or VORN_RENDER_NO_MEMORY; otherwise `*status` is
 * VORN_RENDER_OK.
 */
VORN_RENDER_API vorn_render_stream *vorn_render_stream_new(const vorn_render_options *options,
                                                           vorn_render_write write, void *context,
                                                           int *status);

/*
 * Takes the next `length` bytes of the text (NULL with length 0: nothing)
 * and writes out what they finish. Returns VORN_RENDER_OK, or:
 *  - VORN_RENDER_INVALID_INPUT when the text so far is not well-formed UTF-8
 *    or holds a NUL byte; `*invalid_at` (when not NULL) is then its byte
 *    offset in the whole text. What was written cannot be taken back, so
 *    the stream first writes out the text before the bad byte as if the text
 *    ended there: the output is that text's complete rendering, no element
 *    left open. The stream takes nothing more and every later push, tail or
 *    finish returns the same.
 *  - VORN_RENDER_WRITE_FAILED when `write` returned non-zero: the stream
 *    stops the same way.
 *  - VORN_RENDER_NO_MEMORY: the stream stops the same way.
 *  - VORN_RENDER_CLOSED after vorn_render_stream_finish.
 *  - VORN_RENDER_BAD_ARGUMENT for a NULL stream, or NULL bytes with a length.
 */
VORN_RENDER_API int vorn_render_stream_push(vorn_render_stream *stream, const char *bytes,
                                            size_t length, size_t *invalid_at);

/*
 * The provisional rendering of what is not final yet: `*tail` and `*length`
 * are set to bytes (not NUL-terminated) that stay valid until the next call
 * on the stream. Returns VORN_RENDER_OK, or what the stream stopped with (the
 * tail then empty), VORN_RENDER_CLOSED, VORN_RENDER_NO_MEMORY or
 * VORN_RENDER_BAD_ARGUMENT (a NULL argument).
 */
VORN_RENDER_API int vorn_render_stream_tail(vorn_render_stream *stream, const char **tail,
                                            size_t *length);

/*
 * Ends the text: writes out the rest. Returns VORN_RENDER_OK, or
 * VORN_RENDER_INVALID_INPUT when the text ends inside a character (its offset
 * in `*invalid_at`), or what the stream stopped with, or VORN_RENDER_CLOSED
 * when it was finished before.
 */
VORN_RENDER_API int vorn_render_stream_finish(vorn_render_stream *stream, size_t *invalid_at);

/* Frees a stream (NULL: nothing), finished or not; `write` is not called. */
VORN_RENDER_API void vorn_render_stream_free(vorn_render_stream *stream);

/* The library's version at run time, as "MAJOR.MINOR.PATCH". */
VORN_RENDER_API const char *vorn_render_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VORN_RENDER_H */
