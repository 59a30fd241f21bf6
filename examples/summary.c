/* Prints one line per object of the document on standard input. */
#include <stdio.h>
#include <stdlib.h>
#include <vorn.h>

/* Indexed by vobj_type, so the order must follow the type codes, from NL at 0 to WARNING at 16. */
static const char *names[] = {"NL", "CHAR", "ITALIC", "BOLD", "EMPHASIS", "STRIKETHROUGH",
                              "UNDERLINE", "URL", "EMOJI", "INLINECODE", "CODEBLOCK", "IMAGE",
                              "VIDEO", "HEADER", "HR", "NOTE", "WARNING"};

int main(void) {
  static char text[1 << 20];
  /* One byte of the buffer is held back for the NUL that vorn_parse needs to find the end. */
  size_t n = fread(text, 1, sizeof text - 1, stdin);
  CVobjArray doc;
  uintptr_t i;
  text[n] = '\0';
  doc = vorn_parse(text);
  /* An empty document still has a non-null ptr, so NULL marks refused input alone. */
  if (doc.ptr == NULL) return fputs("not UTF-8\n", stderr), 1;
  for (i = 0; i < doc.len; ++i) {
    const CVobj *o = &doc.ptr[i];
    const CDataUnion *v = &o->data.value;
    printf("%s", names[o->vobj_type]);
    /* The tag says which union member may be read; a record without a payload matches no case and
       prints its name alone. */
    switch (o->data.tag) {
      case CDataTag_Char: case CDataTag_Text: printf(" '%s'", v->text); break;
      case CDataTag_ImageVideoURL: printf(" '%s' -> %s", v->image_video->alt, v->image_video->url); break;
      case CDataTag_CodeBlock: printf(" (%s) '%s'", v->code_block->language, v->code_block->code); break;
      case CDataTag_Header: printf(" %u '%s'", v->header->level, v->header->content); break;
    }
    putchar('\n');
  }
  vorn_free_array(doc);
  return 0;
}
