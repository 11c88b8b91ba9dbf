// Annotations of the open page: links to a page of the document, to a page
// of another PDF file, to a URI and to a file to launch. Each link is a
// record of the page's annotation list until the page ends; the page then
// gets an /Annots array of the links' objects (a new page), or its existing
// /Annots is extended (an edited page of an existing file), and every link
// is written as an object of its own. The border style held in the
// context is copied into each link when it is added.
#ifndef SHEAF_WRITER_ANNOTATIONS_ANNOTATIONS_H
#define SHEAF_WRITER_ANNOTATIONS_ANNOTATIONS_H

#include <stdint.h>

#include "writer/core/text_buffer.h"

struct PdwContext;

// Kinds of annotation records.
#define PDW_ANNOT_PAGE_LINK 1
#define PDW_ANNOT_FILE_LINK 2
#define PDW_ANNOT_URI_LINK 3
#define PDW_ANNOT_LAUNCH_LINK 4

// Border styles.
#define PDW_BORDER_STYLE_SOLID 0
#define PDW_BORDER_STYLE_DASHED 1

// The border of a link: its defaults (solid, width 1, black, dash 3 3)
// write no border entries.
struct PdwBorderStyle {
  int32_t style;  // PDW_BORDER_STYLE_*
  float width;
  float color[3];  // red, green, blue
  float dash_on;
  float dash_off;
};

// One annotation of the open page.
struct PdwAnnotation {
  int32_t kind;           // PDW_ANNOT_*
  float rect[4];          // llx lly urx ury, default user space
  int32_t number;         // local object number; 0 until the page's array is made
  PdwAnnotation* next;    // in the order added
  char* target;           // file name or URI (owned); null for page links
  int32_t dest_kind;      // PDW_DEST_* (page and file links)
  int32_t page;           // target page from 1 (page and file links)
  PdwBorderStyle border;  // the context's border style when added
};

// Annotations: the open page's annotation list and the border style of
// links added from now on.
struct PdwAnnotationState {
  PdwAnnotation* head;
  PdwAnnotation* tail;
  PdwBorderStyle border;
};

// Document start: default border style, empty list. Result 1.
int pdw_reset_annotations(PdwContext* ctx);
// The default border style (solid, width 1, black, dash 3 3).
void pdw_reset_border_style(PdwContext* ctx);
// Copies the context's border style into the record and appends it.
void pdw_append_annotation(PdwContext* ctx, PdwAnnotation* record);
// Frees every record of the list (and its target); the list is empty.
void pdw_free_annotation_list(PdwContext* ctx);

// A new page's dictionary text gets "/Annots[n 0 R ...] " with a new object
// number for every record; nothing when the list is empty. Result 1, or 0
// when the text could not grow or a number could not be had.
int pdw_append_annots_array(PdwContext* ctx, PdwText* page);

// Reads the value of an indirect object (its text after "obj", up to
// "endobj") into value. Result 1, or 0 when it cannot be had.
typedef int (*PdwObjectValueReader)(PdwContext* ctx, void* user, int32_t number, int32_t generation,
                                    PdwText* value);
// Merges the list into the /Annots entry of an existing page's object text
// (page): an inline array gets the new references before its closing "]";
// an indirect array, read with read_value, is brought inline and extended;
// a page without /Annots gets a new array. Every record gets a new object
// number. Nothing happens when the list is empty. Result 1, or 0 when the
// page text is not a dictionary or could not grow.
int pdw_merge_annots(PdwContext* ctx, PdwText* page, PdwObjectValueReader read_value, void* user);
// The same for a page of a file opened without the reading core: indirect
// arrays are read from the existing file through the old-object table.
int pdw_merge_annots_raw(PdwContext* ctx, PdwText* page);

#endif  // SHEAF_WRITER_ANNOTATIONS_ANNOTATIONS_H
