// Document end: the page tree, the catalog, the kept objects, the
// cross-reference table and the trailer; freeing the document.
#ifndef SHEAF_WRITER_CORE_DOCUMENT_END_H
#define SHEAF_WRITER_CORE_DOCUMENT_END_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// Page modes of the catalog: none, or the outline shown (set with the
// first bookmark).
#define PDW_PAGE_MODE_NONE 0
#define PDW_PAGE_MODE_OUTLINES 2

// Catalog settings.
struct PdwCatalogSettings {
  int32_t catalog_number;
  int32_t info_number;  // information object (local number), 0 until written
  int32_t page_mode;    // PDW_PAGE_MODE_*
  int32_t outline_count;
};

// pdw_end_document and pdw_finish_file are in writer/pdw.h.
int pdw_write_document_full(PdwContext* ctx);
int32_t pdw_write_page_tree(PdwContext* ctx, int32_t parent, const int32_t* leaves,
                            const int32_t* pages, int32_t count);
void pdw_write_pages_node(PdwContext* ctx, int32_t number, int32_t parent, const int32_t* kids,
                          int32_t kid_count, int32_t page_count);
void pdw_free_document(PdwContext* ctx);
// Document start of the catalog settings (entry of the concern table).
int pdw_reset_catalog(PdwContext* ctx);

// The identifier digest: MD5 over fresh random bytes, the information
// values, the startxref offset and the file name. Create returns the MD5
// context (already fed with the random bytes), or null.
void* pdw_id_digest_create(PdwContext* ctx);
void pdw_id_digest_feed(PdwContext* ctx, const void* bytes, size_t length);
int pdw_id_digest_finish(PdwContext* ctx, unsigned char digest[16]);
int pdw_close_output_file(PdwContext* ctx);
// A fresh digest at document start, freed at the end (concern table).
int pdw_reset_id_digest(PdwContext* ctx);
void pdw_free_id_digest(PdwContext* ctx);

#endif  // SHEAF_WRITER_CORE_DOCUMENT_END_H
