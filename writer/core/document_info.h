// The document information dictionary: title, author, subject, keywords,
// creator, producer, creation date and further entries. Each value is kept
// as its bytes and a flag telling whether they are UTF-16 (beginning with
// the byte-order mark FE FF).
#ifndef SHEAF_WRITER_CORE_DOCUMENT_INFO_H
#define SHEAF_WRITER_CORE_DOCUMENT_INFO_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// Value slots.
#define PDW_INFO_KEYWORDS 0
#define PDW_INFO_SUBJECT 1
#define PDW_INFO_TITLE 2
#define PDW_INFO_CREATOR 3
#define PDW_INFO_AUTHOR 4
#define PDW_INFO_PRODUCER 5
#define PDW_INFO_CREATION_DATE 6  // a whole date text, as between the parentheses
#define PDW_INFO_MOD_DATE 7       // kept, not written: the time of writing is
#define PDW_INFO_TRAPPED 8        // kept, not written
#define PDW_INFO_SLOTS 9

struct PdwInfoValue {
  unsigned char* bytes;  // owned, with a NUL after the last byte; null when unset
  size_t length;
  int32_t utf16;  // 1: UTF-16BE with the byte-order mark
};

// A further entry: key (without "/") and value.
struct PdwInfoEntry {
  char* key;
  PdwInfoValue value;
  PdwInfoEntry* next;
};

// Group 4.
struct PdwDocumentInfo {
  PdwInfoValue values[PDW_INFO_SLOTS];
  PdwInfoEntry* further;  // in the order added
};

// Sets a value (a copy of length bytes); null bytes unset it. utf16 says
// whether the bytes are UTF-16BE; a UTF-16 value without the byte-order
// mark gets one. Result 1, or 0 for a bad slot or a failed allocation.
int pdw_set_info(PdwContext* ctx, int slot, const void* bytes, size_t length, int utf16);
// The same for an 8-bit text up to its NUL.
int pdw_set_info_text(PdwContext* ctx, int slot, const char* text);
// Adds a further entry. The key "Trapped" is written as a name. Result 1 or 0.
int pdw_add_info_entry(PdwContext* ctx, const char* key, const void* bytes, size_t length,
                       int utf16);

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
