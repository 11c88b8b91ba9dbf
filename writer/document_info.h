// The document information dictionary.
#ifndef PDW_DOCUMENT_INFO_H
#define PDW_DOCUMENT_INFO_H

#include <stdint.h>

struct PdwContext;

// Group 4: document information values (owned texts, null when unset).
struct PdwDocumentInfo {
  char* title;
  char* producer;
};

// Writes the information object of the document and records its number in
// ctx->catalog.info_number; feeds the values into the identifier digest.
void pdw_write_info(PdwContext* ctx);
// Document start: forget the values without freeing them.
void pdw_clear_document_info(PdwContext* ctx);
// Document end: free the values.
void pdw_free_document_info(PdwContext* ctx);

#endif
