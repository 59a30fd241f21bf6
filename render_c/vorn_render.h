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
 * number of threads at once.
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
#define VORN_RENDER_VERSION_MINOR 2
#define VORN_RENDER_VERSION_PATCH 0
#define VORN_RENDER_VERSION_STRING "0.2.0"

/* Output formats. */
#define VORN_RENDER_HTML 0 /* HTML5 fragment (or page, with `standalone`) */
#define VORN_RENDER_JSON 1 /* one JSON object per line per document object */
#define VORN_RENDER_TEXT 2 /* plain text, one line per line of the document */

/* Results of vorn_render. */
#define VORN_RENDER_OK 0            /* all of the output was written */
#define VORN_RENDER_INVALID_INPUT 1 /* ill-formed UTF-8 or a NUL byte; nothing written */
#define VORN_RENDER_WRITE_FAILED 2  /* the callback returned non-zero; output stops there */
#define VORN_RENDER_BAD_ARGUMENT 3  /* NULL callback, NULL text with a length, bad format or lang */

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

/* The library's version at run time, as "MAJOR.MINOR.PATCH". */
VORN_RENDER_API const char *vorn_render_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VORN_RENDER_H */
