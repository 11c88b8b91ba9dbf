// The document information dictionary: title, author, subject, keywords,
// creator, producer, creation date and further entries. Each value is kept
// as its bytes and a flag telling whether they are UTF-16 (beginning with
// the byte-order mark FE FF).
#ifndef SHEAF_WRITER_CORE_DOCUMENT_INFO_H
#define SHEAF_WRITER_CORE_DOCUMENT_INFO_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// The value slots (PDW_INFO_*) and the setters are in writer/pdw.h.
#include "writer/pdw.h"

struct PdwInfoValue {
  unsigned char* bytes;  // owned, with a NUL after the last byte; null when unset
  size_t length;
  int32_t utf16;  // 1: UTF-16BE with the byte-order mark
};

// A further entry: key (without "/") and value.
struct PdwInfoEntry {
  char* key;
  PdwInfoValue value;
  int32_t raw;  // 1: the value is PDF syntax written as it stands (a name, number, array, ...)
  PdwInfoEntry* next;
};

// Document information: the values of the information dictionary.
struct PdwDocumentInfo {
  PdwInfoValue values[PDW_INFO_SLOTS];
  PdwInfoEntry* further;  // in the order added
};

// Writes the information object of a new file, or of an appended update
// (writing mode 2), and feeds the values into the identifier digest. In a
// new file the object number is kept in ctx->catalog.info_number (local).
// In an update the existing file's information object
// (ctx->existing.info_number, with its generation) is written again, or a
// new object is made when the file had none.
void pdw_write_info(PdwContext* ctx);
// The information object of the update of a parsed document: as the
// appended update.
void pdw_write_info_update(PdwContext* ctx);
// Adds a further entry whose value is PDF syntax kept as it stands (an
// existing file's name, number, reference or array). Result 1 or 0.
int pdw_add_info_raw_entry(PdwContext* ctx, const char* key, const void* syntax, size_t length);
// Writes one entry: key text, value, blank. Nothing for an unset value.
void pdw_write_info_string(PdwContext* ctx, const char* key, const PdwInfoValue* value);
// which 0: the creation date (date, or the time of writing when null);
// 1: the modification date; anything else writes nothing.
void pdw_write_date_value(PdwContext* ctx, const PdwInfoValue* date, int which);
// The local time as a PDF date with the machine's time-zone offset,
// "D:YYYYMMDDHHmmSS+HH'mm'" (or "Z" for UTC); out has room for 32 bytes.
size_t pdw_format_local_date(char* out, size_t capacity);

// The full number (base included) and generation of the information
// object, once written or known; 0 when there is none.
int32_t pdw_info_object_number(const PdwContext* ctx);
int32_t pdw_info_object_generation(const PdwContext* ctx);

// Document start: forget the values without freeing them.
void pdw_clear_document_info(PdwContext* ctx);
// Document end: free the values and the further entries.
void pdw_free_document_info(PdwContext* ctx);

#endif  // SHEAF_WRITER_CORE_DOCUMENT_INFO_H
