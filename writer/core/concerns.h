// The concern table: each concern of the writer (objects, pages, document
// information, outlines, the update of an existing file, the file
// identifier, copied sources, graphics, fonts, images, annotations, ...)
// gives its per-document work to one table, in writer/core/concerns.cpp.
// Document start, page begin and end, document end and the update's
// cross-reference code walk the table in its order; adding a concern means
// adding its fields to the context and one entry to the table.
#ifndef SHEAF_WRITER_CORE_CONCERNS_H
#define SHEAF_WRITER_CORE_CONCERNS_H

#include "writer/pdw.h"

// What one concern does at each step; a null member does nothing.
struct PdwConcern {
  const char* name;
  // Document start: clears the concern's state and allocates its tables
  // afresh. Result 1, or 0 when memory runs out.
  int (*reset)(PdwContext* ctx);
  // Page begin: the concern's per-page state starts afresh.
  void (*begin_page)(PdwContext* ctx);
  // Page end, while the page's last content stream is still open.
  void (*end_page)(PdwContext* ctx);
  // Page end: the concern's entries of the page's resource dictionary.
  void (*page_resources)(PdwContext* ctx);
  // Document end and appended updates: the objects that can be written only
  // once every page is known (fonts, colour spaces, ...), before the page
  // tree of a new file and before the information object of an update.
  void (*write_at_end)(PdwContext* ctx);
  // Document end or abandon: frees what the concern holds.
  void (*free)(PdwContext* ctx);
};

// Walks the resets in table order. When one fails, reports "cannot allocate
// the document tables" once and frees every concern. Result 1, or 0.
int pdw_concerns_reset(PdwContext* ctx);
void pdw_concerns_begin_page(PdwContext* ctx);
void pdw_concerns_end_page(PdwContext* ctx);
void pdw_concerns_page_resources(PdwContext* ctx);
void pdw_concerns_write_at_end(PdwContext* ctx);
void pdw_concerns_free(PdwContext* ctx);

#endif  // SHEAF_WRITER_CORE_CONCERNS_H
