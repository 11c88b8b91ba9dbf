// Fields that the parsed-document bridge and the object copier keep in the
// writer context, with the resource tag and the page insert position.
#ifndef SHEAF_WRITER_CORE_DOCUMENT_LAYER_H
#define SHEAF_WRITER_CORE_DOCUMENT_LAYER_H

#include <stddef.h>
#include <stdint.h>

#include "writer/update/source_documents.h"

// Document layer: the resource tag, the page insert position, a catalog
// text and the source documents of copied objects.
struct PdwDocumentLayer {
  char resource_tag[6];  // five capital letters and a NUL
  int32_t insert_position;
  // A whole catalog object text, left by the document layer for the end of
  // the document (null when none); owned.
  char* catalog_text;
  size_t catalog_length;
  // Source documents of copied objects, their number maps, the copy options.
  PdwSourceTable sources;
  // The update of a parsed document is appended only when this is 1 (an
  // edit of the document sets it).
  int32_t update_changed;
};

#endif  // SHEAF_WRITER_CORE_DOCUMENT_LAYER_H
