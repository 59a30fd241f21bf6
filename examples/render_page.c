/* render_page: renders the document on standard input as a standalone HTML
 * page on standard output, through libvorn-render. */
#include <stdio.h>
#include <stdlib.h>
#include <vorn_render.h>

static int write_stdout(void *context, const char *bytes, size_t size) {
  (void)context;
  return fwrite(bytes, 1, size, stdout) == size ? 0 : 1;
}

int main(void) {
  size_t size = 0, capacity = 4096;
  char *text = malloc(capacity);
  size_t got;
  while (text != NULL && (got = fread(text + size, 1, capacity - size, stdin)) > 0) {
    size += got;
    if (size == capacity) {
      char *bigger = realloc(text, capacity *= 2);
      if (bigger == NULL) free(text);
      text = bigger;
    }
  }
  if (text == NULL) return 1;
  vorn_render_options options = {.format = VORN_RENDER_HTML, .standalone = 1, .lang = "en"};
  size_t bad = 0;
  const int status = vorn_render(text, size, &options, write_stdout, NULL, &bad);
  free(text);
  if (status == VORN_RENDER_INVALID_INPUT) {
    fprintf(stderr, "render_page: not UTF-8 (or a NUL byte) at byte %lu\n", (unsigned long)bad);
  }
  return status == VORN_RENDER_OK && fflush(stdout) == 0 ? 0 : 1;
}
