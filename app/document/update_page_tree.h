// What the page tree of an update appended to a parsed document needs of
// the parsed file: the generations of its pages, and each page written
// again so that it points at its new leaf. The writer writes the tree.
#ifndef SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H
#define SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

class ParsedDocument;

// What the writer's callbacks over a document's pages read from. failed is
// set when a page could not be written again (memory that could not be had
// among the causes): its /Parent would lead to a node no longer in the
// tree, and the update must not be written.
struct PageTreeSource {
  ParsedDocument* document;
  bool failed;
};

// The writer's callbacks over source's pages (pdw_finish_parsed_update).
PdwParsedPages existing_pages(PageTreeSource* source);

// Writes existing page `page` (number without the base) again with /Parent
// pointing at `parent` (local number) and records its new offset as a
// changed object. Gives 1, or 0 when the page cannot be fetched.
int rewrite_page_object(PdwContext* writer, ParsedDocument* document, int page, int parent);

#endif  // SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H
