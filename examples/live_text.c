/* live_text: renders standard input as plain text as it arrives, through
 * libvorn-render's stream: each line is written (and flushed) as soon as it
 * has arrived, so `tail -f notes.vorn | live_text` follows a growing file. */
#define _POSIX_C_SOURCE 200809L /* read(2), which returns what a pipe has */
#include <stdio.h>
#include <unistd.h>
#include <vorn_render.h>

static int write_stdout(void *context, const char *bytes, size_t size) {
  (void)context;
  return fwrite(bytes, 1, size, stdout) == size ? 0 : 1;
}

int main(void) {
  /* Fields by name: the struct grows at its end from one release to the next. */
  vorn_render_options options = {.format = VORN_RENDER_TEXT};
  int status = VORN_RENDER_OK;
  size_t bad = 0;
  char piece[4096];
  ssize_t got;
  vorn_render_stream *stream = vorn_render_stream_new(&options, write_stdout, NULL, &status);
  if (stream == NULL) return 1;
  while (status == VORN_RENDER_OK && (got = read(0, piece, sizeof piece)) > 0) {
    status = vorn_render_stream_push(stream, piece, (size_t)got, &bad);
    fflush(stdout);
  }
  if (status == VORN_RENDER_OK) status = vorn_render_stream_finish(stream, &bad);
  vorn_render_stream_free(stream);
  if (status == VORN_RENDER_INVALID_INPUT) {
    fprintf(stderr, "live_text: not UTF-8 (or a NUL byte) at byte %lu\n", (unsigned long)bad);
  }
  return status == VORN_RENDER_OK && fflush(stdout) == 0 ? 0 : 1;
}
