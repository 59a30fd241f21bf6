/*
 * vorn: parse a line-oriented markup document into a flat sequence of typed
 * objects.
 *
 *   CVobjArray doc = vorn_parse("# Hi\n");
 *   for (uintptr_t i = 0; i < doc.len; ++i) { ... doc.ptr[i] ... }
 *   vorn_free_array(doc);
 *
 * Every object of the document becomes one CVobj record, in document order:
 * at most one line construct (header, image, video, rule, code/note/warning
 * block), then one record per inline object of the line (plain characters,
 * spans, emoji, links), then one NL record per line. Malformed markup is
 * never an error.
 *
 * Valid C99 and C++. Both functions keep no state and touch no shared data:
 * they are thread-safe on separate texts and separate arrays.
 */
#ifndef VORN_H
#define VORN_H

#include <stdint.h>

/* The version of this header. The binary interface (the two functions and
 * the records below) changes only with the major version. */
#define VORN_VERSION_MAJOR 0
#define VORN_VERSION_MINOR 3
#define VORN_VERSION_PATCH 0
#define VORN_VERSION_STRING "0.3.0"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VORN_API
#elif defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

/* Payload of URL, IMAGE and VIDEO records (tag CDataTag_ImageVideoURL).
 * Note the order: url first, then alt. */
typedef struct CImageVideoURLData {
  char *url; /* the address, as written: never vetted or decoded */
  char *alt; /* the alternative text; for a link, the link text */
} CImageVideoURLData;

/* Payload of CODEBLOCK records (tag CDataTag_CodeBlock). */
typedef struct CCodeBlockData {
  char *language; /* always "plain" */
  char *code;     /* the lines of the block, each ending in "\n"; may be empty */
} CCodeBlockData;

/* Payload of HEADER records (tag CDataTag_Header). */
typedef struct CHeaderData {
  unsigned int level; /* 1, 2 or 3 */
  char *content;      /* the line after its "# ", "## " or "### "; may be empty */
} CHeaderData;

/* One pointer; CData.tag says which member is valid. */
typedef union CDataUnion {
  char *text;                      /* tags CDataTag_Char and CDataTag_Text */
  CImageVideoURLData *image_video; /* tag CDataTag_ImageVideoURL */
  CCodeBlockData *code_block;      /* tag CDataTag_CodeBlock */
  CHeaderData *header;             /* tag CDataTag_Header */
} CDataUnion;

typedef struct CData {
  unsigned int tag; /* a CDataTag value */
  CDataUnion value;
} CData;

/* One document object. */
typedef struct CVobj {
  unsigned int vobj_type; /* a CVobjType value, 0 to 16 */
  CData data;
} CVobj;

/* The result of one parse: `len` records stored one after another at `ptr`. */
typedef struct CVobjArray {
  CVobj *ptr;
  uintptr_t len;
} CVobjArray;

/* Values of CData.tag: which payload a record carries. The tag depends only on
 * the kind of payload, never on the object type. */
typedef enum CDataTag {
  CDataTag_None = 0,          /* no payload: value.text is NULL (NL, HR) */
  CDataTag_Char = 1,          /* value.text: exactly one character (CHAR) */
  CDataTag_Text = 2,          /* value.text: span or block text, maybe empty */
  CDataTag_ImageVideoURL = 3, /* value.image_video (URL, IMAGE, VIDEO) */
  CDataTag_CodeBlock = 4,     /* value.code_block (CODEBLOCK) */
  CDataTag_Header = 5         /* value.header (HEADER) */
} CDataTag;

/* Values of CVobj.vobj_type, with the payload each one carries. */
typedef enum CVobjType {
  CVobjType_NL = 0,             /* end of a line; CDataTag_None */
  CVobjType_CHAR = 1,           /* a plain or escaped character; CDataTag_Char */
  CVobjType_ITALIC = 2,         /* "*text*"; CDataTag_Text */
  CVobjType_BOLD = 3,           /* "**text**"; CDataTag_Text */
  CVobjType_EMPHASIS = 4,       /* "***text***"; CDataTag_Text */
  CVobjType_STRIKETHROUGH = 5,  /* "~~text~~"; CDataTag_Text */
  CVobjType_UNDERLINE = 6,      /* "__text__"; CDataTag_Text */
  CVobjType_URL = 7,            /* "[alt](url)"; CDataTag_ImageVideoURL */
  CVobjType_EMOJI = 8,          /* ":name:"; CDataTag_Text */
  CVobjType_INLINECODE = 9,     /* "`code`"; CDataTag_Text */
  CVobjType_CODEBLOCK = 10,     /* lines between two "```" lines; CDataTag_CodeBlock */
  CVobjType_IMAGE = 11,         /* a line "![alt](url)"; CDataTag_ImageVideoURL */
  CVobjType_VIDEO = 12,         /* a line "?[alt](url)"; CDataTag_ImageVideoURL */
  CVobjType_HEADER = 13,        /* a line "# ", "## " or "### "; CDataTag_Header */
  CVobjType_HR = 14,            /* a line "___"; CDataTag_None */
  CVobjType_NOTE = 15,          /* lines between two ":::" lines; CDataTag_Text */
  CVobjType_WARNING = 16        /* lines between two "!!!" lines; CDataTag_Text */
} CVobjType;

/*
 * Parses the NUL-terminated UTF-8 text `text`.
 *
 * Returns, by value:
 *   - ptr NULL, len 0 when `text` is NULL or the bytes before its first NUL
 *     are not well-formed UTF-8 (RFC 3629); nothing is allocated then;
 *   - ptr not NULL but pointing to no storage, len 0, for a text with no
 *     objects (the empty string): do not dereference it;
 *   - otherwise `len` records.
 * `text` is only read and not kept: free it whenever you like.
 *
 * Ownership: the array, every data record and every string in it belong to
 * the caller until the array is handed to vorn_free_array. Every string is a
 * separate malloc'd, NUL-terminated block and never NULL; a caller may take
 * one, free() it itself and set the field to NULL, and vorn_free_array then
 * skips that field. All memory comes from malloc.
 *
 * Running out of memory ends the process (abort); no partial array is ever
 * returned. Thread-safe: calls on several threads at once are fine.
 */
VORN_API CVobjArray vorn_parse(const char *text);

/*
 * Releases an array returned by vorn_parse, with every string and data
 * record reachable from it. Pass the array exactly as vorn_parse returned it,
 * once. Does nothing when ptr is NULL or len is 0. Skips NULL strings and
 * NULL data records, and records whose tag is unknown.
 * The blocks go back to malloc in an order that keeps the heap's free space
 * for the next document instead of handing it back to the system, so that
 * parsing large documents one after another does not map fresh memory on
 * every call (with glibc, malloc_trim(0) hands it back).
 * Thread-safe on separate arrays.
 */
VORN_API void vorn_free_array(CVobjArray array);

#ifdef __cplusplus
}
#endif

#endif /* VORN_H */
