// The writer context: one record per document being written, from creation
// to deletion, with the memory, error and file callbacks through which the
// writer reaches the outside world.
//
// The record is made of one group per owning concern; each group's struct
// lives in that concern's header. Groups stand in a fixed order; a concern
// that has no fields yet is marked by a comment at its place.
#ifndef SHEAF_WRITER_CORE_CONTEXT_H
#define SHEAF_WRITER_CORE_CONTEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define PDW_MAGIC 0x126960a1u

// Scopes: public entries test the current scope against a mask of these.
#define PDW_SCOPE_OBJECT 1
#define PDW_SCOPE_DOCUMENT 2
#define PDW_SCOPE_PAGE 4
#define PDW_SCOPE_PATH 32

// Error codes passed to the error handler and to pdw_signal_error.
#define PDW_ERR_RESOURCE 1  // a resource could not be obtained
#define PDW_ERR_IO 2        // input or output failed
#define PDW_ERR_STATE 3     // wrong state, not found, not allowed in this version
#define PDW_ERR_RANGE 9     // a value out of range
#define PDW_ERR_FORMAT 10   // format, table or compression failure
#define PDW_ERR_LIMIT 11    // a value outside a limit, reported and then used

struct PdwContext;

typedef void (*PdwErrorHandler)(PdwContext* ctx, int code, const char* text);
typedef void* (*PdwAllocFn)(PdwContext* ctx, size_t size, const char* text);
typedef void* (*PdwReallocFn)(PdwContext* ctx, void* block, size_t size, const char* text);
typedef void (*PdwFreeFn)(PdwContext* ctx, void* block);
typedef size_t (*PdwWriteFn)(PdwContext* ctx, const void* bytes, size_t length);
typedef size_t (*PdwReadFn)(PdwContext* ctx, void* buffer, size_t length);
typedef int (*PdwSeekFn)(PdwContext* ctx, long offset, int origin);
typedef long (*PdwTellFn)(PdwContext* ctx);

#include "writer/core/output.h"
#include "writer/core/objects.h"
#include "writer/core/document_end.h"
#include "writer/core/document_info.h"
#include "writer/core/outlines.h"
#include "writer/update/update_state.h"
#include "writer/core/document_layer.h"
#include "writer/security/encryption_state.h"
#include "writer/content/graphics.h"
#include "writer/fonts/resource_config.h"
#include "writer/fonts/encodings.h"

// Group 3: the scope stack. Document, page and object scopes replace the
// top word; only the path scope is pushed and popped.
struct PdwScopeStack {
  int32_t words[4];
  int32_t top;  // index of the top word, 0 to 3
};

// Group 6: file callbacks over the output (and, for updates, input) file.
struct PdwFileCallbacks {
  PdwWriteFn write;  // null: in-memory output
  PdwReadFn read;
  PdwSeekFn seek;
  PdwTellFn tell;
};

// Group 8: memory and error callbacks and the caller's opaque value.
struct PdwMemoryCallbacks {
  PdwErrorHandler error;
  PdwAllocFn alloc;
  PdwAllocFn alloc_zeroed;
  PdwReallocFn realloc;
  PdwFreeFn free;
  void* user;
};

struct PdwMd5Context;

struct PdwContext {
  uint32_t magic;          // 1: PDW_MAGIC while alive
  int32_t version;         // 2: PDF version times ten
  PdwScopeStack scope;     // 3
  PdwDocumentInfo info;    // 4: document_info.h
  PdwOutputState out;      // 5: output.h
  PdwFileCallbacks io;     // 6
  int32_t real_precision;  // 7: decimals written after the point
  PdwMemoryCallbacks mem;  // 8
  // 9: resource configuration (fonts/resource_config.h)
  PdwResourceConfig resources;
  PdwCatalogSettings catalog;  // 10: document_end.h
  PdwObjectTable objects;      // 11: objects.h
  PdwPageTable pages;          // 12: objects.h
  PdwLeafTable leaves;         // 13: objects.h
  PdwExistingFile existing;    // 14: update_state.h
  int32_t writing_mode;        // 15: 0 new file, 2 appended update
  // 16: stamping state
  PdwKeptObjects kept;  // 17: objects.h
  // 18: resource tables (fonts, XObjects, images)
  PdwColorTables colors;     // 18: content/color.h (colour spaces, patterns)
  PdwOutlineState outlines;  // 18: outlines.h
  PdwPageState page;         // 19: objects.h
  PdwSaveLevels levels;      // 20: content/graphics.h (graphics, text, colour states)
  // 21: content settings (fill rule, borders, image options)
  int32_t deflate_level;          // 22: 0 uncompressed, 1 to 9
  PdwMd5Context* id_digest;       // 23: digest of the file identifier
  PdwEncryptionState encryption;  // 24: security/encryption_state.h
  // 25: encodings (fonts/encodings.h) and font lookup tables
  PdwEncodingSlots encodings;
  PdwPageDefaults page_defaults;  // 26: objects.h
  PdwAppendLists append;          // 27: update_state.h
  int32_t written_page_rotation;  // 28: 0, 90, 180 or 270
  PdwDocumentLayer doc_layer;     // 29: document_layer.h
};

// Life cycle.
PdwContext* pdw_new(void);
PdwContext* pdw_new_default(void);
PdwContext* pdw_new_ex(PdwErrorHandler error, PdwAllocFn alloc, PdwReallocFn realloc,
                       PdwFreeFn free_fn, void* user);
void pdw_delete(PdwContext* ctx);
void pdw_release(PdwContext* ctx);

// 1 when ctx is a live context (not null, magic number in place).
int pdw_context_valid(const PdwContext* ctx);

// The writer's error routine: every failed check reports here. It does
// nothing; the caller goes on or returns as its own rules say.
void pdw_signal_error(PdwContext* ctx, int code, const char* format, ...);
// Diagnostics: when set, pdw_signal_error passes each report (context,
// code, format) to this function; null by default. For tests and debugging.
typedef void (*PdwErrorObserver)(PdwContext* ctx, int code, const char* format);
extern PdwErrorObserver pdw_error_observer;
// When set, pdw_signal_error also formats each report (with the writer's
// formatter, into growing text) and passes the text to this function.
typedef void (*PdwErrorTextObserver)(PdwContext* ctx, int code, const char* text);
extern PdwErrorTextObserver pdw_error_text_observer;

// Scope stack. pdw_scope_check reports a scope outside the mask (no code)
// and returns 0 then, 1 when the scope is allowed.
int32_t pdw_current_scope(const PdwContext* ctx);
void pdw_set_scope(PdwContext* ctx, int32_t scope);
int pdw_push_scope(PdwContext* ctx, int32_t scope);
int pdw_pop_scope(PdwContext* ctx);
int pdw_scope_check(PdwContext* ctx, int32_t mask, const char* entry);

// Default memory callbacks.
void* pdw_default_alloc(PdwContext* ctx, size_t size, const char* text);
void* pdw_alloc_zeroed(PdwContext* ctx, size_t size, const char* text);
void* pdw_default_realloc(PdwContext* ctx, void* block, size_t size, const char* text);
void pdw_default_free(PdwContext* ctx, void* block);

// Allocation helpers over the context's callbacks. pdw_alloc_array checks
// count * size for overflow. Freeing null does nothing.
void* pdw_alloc(PdwContext* ctx, size_t size);
void* pdw_alloc_array(PdwContext* ctx, size_t count, size_t size);
void* pdw_realloc_array(PdwContext* ctx, void* block, size_t count, size_t size);
void pdw_free(PdwContext* ctx, void* block);

// Stdio callbacks over the context's output stream.
size_t pdw_stdio_write(PdwContext* ctx, const void* bytes, size_t length);
size_t pdw_stdio_read(PdwContext* ctx, void* buffer, size_t length);
int pdw_stdio_seek(PdwContext* ctx, long offset, int origin);
long pdw_stdio_tell(PdwContext* ctx);

// Frees the open page's annotation list (annotations own the list).
void pdw_free_page_annots(PdwContext* ctx);

// String helpers.
int pdw_strnicmp(const char* a, const char* b, size_t n);
int pdw_strcmpi(const char* a, const char* b);
char* pdw_ltoa(long value, char* out, int radix);

#endif  // SHEAF_WRITER_CORE_CONTEXT_H
