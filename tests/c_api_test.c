/* The public header from C99: it compiles with -std=c99 -pedantic -Werror,
 * and both functions can be called and linked from plain C. */
#include <stdio.h>
#include <string.h>

#include "vorn.h"

/* Parses a small document, an ill-formed one and an empty one, counts mismatches instead of
   stopping at the first, and turns the count into the exit status. */
int main(void) {
  CVobjArray doc = vorn_parse("# Hi *there*\n");
  /* The byte 0xC0 never occurs in well-formed UTF-8. */
  CVobjArray rejected = vorn_parse("\xC0\xAF");
  CVobjArray empty = vorn_parse("");
  uintptr_t i;
  int failures = 0;

  /* Evaluation stops at the first mismatch, so the header pointer is followed only after the
     length and tag have matched. */
  if (doc.len != 8 || doc.ptr[0].vobj_type != CVobjType_HEADER ||
      doc.ptr[0].data.tag != CDataTag_Header || doc.ptr[0].data.value.header->level != 1 ||
      strcmp(doc.ptr[0].data.value.header->content, "Hi *there*") != 0) {
    fprintf(stderr, "unexpected header record\n");
    ++failures;
  }
  for (i = 0; i < doc.len; ++i) {
    if (doc.ptr[i].vobj_type == CVobjType_ITALIC &&
        strcmp(doc.ptr[i].data.value.text, "there") != 0) {
      fprintf(stderr, "unexpected italic text\n");
      ++failures;
    }
  }
  if (doc.ptr[doc.len - 1].vobj_type != CVobjType_NL) {
    fprintf(stderr, "last record is not NL\n");
    ++failures;
  }
  if (rejected.ptr != NULL || rejected.len != 0) {
    fprintf(stderr, "ill-formed input was not rejected\n");
    ++failures;
  }
  /* Both this result and the rejected one have length 0; only the pointer tells them apart. */
  if (empty.ptr == NULL || empty.len != 0) {
    fprintf(stderr, "empty input must give a non-NULL ptr and len 0\n");
    ++failures;
  }
  vorn_free_array(doc);
  vorn_free_array(rejected);
  vorn_free_array(empty);
  printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
