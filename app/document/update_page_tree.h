// The page tree of an update appended to a parsed document, and the page
// objects written again so that each points at its new leaf.
#ifndef SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H
#define SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H

class ParsedDocument;
struct PdwContext;

// Writes one page-tree node under local number `number`; parent is -1 for
// the root, else the parent's full number (base included). Kids are page
// numbers without the base (existing pages zero or below, new pages
// positive); a leaf also points its kid pages at itself (see
// rewrite_page_object and replace_parent_reference).
void write_pages_node(PdwContext* writer, ParsedDocument* document, int number, int parent,
                      const int* kids, int kid_count, int page_count, int leaf);

// Writes the page tree over count pages, ten to a leaf, with the leaf
// numbers reserved while the pages were counted; gives the local number of
// its root.
int write_page_tree(PdwContext* writer, ParsedDocument* document, int parent,
                    const int* leaf_numbers, const int* pages, int count);

// Writes existing page `page` (number without the base) again with /Parent
// pointing at `parent` (local number) and records its new offset as a
// changed object. A page already written again in this update (an edited
// page) is left as it is. Gives 1, or 0 when the page cannot be fetched.
int rewrite_page_object(PdwContext* writer, ParsedDocument* document, int page, int parent);

// Writes the kept object text of new page `page` (local number) with its
// /Parent field filled in with `parent` (local number). Gives 1.
int replace_parent_reference(PdwContext* writer, int page, int parent);

// Generation of the object that page number `page` (without the base) names.
int page_generation(PdwContext* writer, ParsedDocument* document, int page);

#endif  // SHEAF_APP_DOCUMENT_UPDATE_PAGE_TREE_H
