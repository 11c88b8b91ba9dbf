// The writer context: one record per document being written, from creation
// to deletion, with the memory, error and file callbacks through which the
// writer reaches the outside world. Internal to the writer: every writer
// source includes this header (it brings the public header writer/pdw.h and
// the header of each concern; a source that defines or calls a function of
// the bridge to the program layer, writer/pdw_bridge.h, includes that
// itself); nothing outside writer/ sees the record, apart from the writer's
// own tests.
//
// The record is made of one group of fields per owning concern; each
// group's struct lives in that concern's header, named there by what it
// holds (a few single fields stand in the record itself). A concern's
// document-start, page and document-end work is registered once, in the
// concern table (writer/core/concerns.h).
#ifndef SHEAF_WRITER_CORE_CONTEXT_H
#define SHEAF_WRITER_CORE_CONTEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <new>

#include "writer/pdw.h"

#define PDW_MAGIC 0x126960a1u

// Scopes: public entries test the current scope against a mask of these.
#define PDW_SCOPE_OBJECT 1
#define PDW_SCOPE_DOCUMENT 2
#define PDW_SCOPE_PAGE 4
#define PDW_SCOPE_PATH 32

#include "writer/core/pdf_syntax.h"
#include "writer/core/dict_edit.h"
#include "writer/core/output.h"
#include "writer/core/file_contents.h"
#include "writer/core/objects.h"
#include "writer/core/document_end.h"
#include "writer/core/xref_table.h"
#include "writer/core/document_info.h"
#include "writer/core/outlines.h"
#include "writer/update/update_state.h"
#include "writer/append/append_state.h"
#include "writer/handles/handles.h"
#include "writer/stamps/stamp_table.h"
#include "writer/stamps/text_block.h"
#include "writer/core/document_layer.h"
#include "writer/security/encryption_state.h"
#include "writer/content/graphics.h"
#include "writer/images/images.h"
#include "writer/stamps/stamps.h"
#include "writer/annotations/annotations.h"
#include "writer/parameters/parameters.h"
#include "writer/fonts/resource_config.h"
#include "writer/fonts/encodings.h"
#include "writer/fonts/glyph_names.h"
#include "writer/fonts/font_entry.h"
#include "writer/fonts/font_metrics.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/core_fonts.h"
#include "writer/fonts/font_objects.h"
#include "writer/fonts/truetype_fonts.h"
#include "writer/core/text_scan.h"
#include "writer/core/concerns.h"

// Writing modes of a document: a new file whose document end writes the
// whole file, an update appended to an existing file, or the update of a
// parsed document (finished by pdw_finish_parsed_update).
#define PDW_WRITING_NEW_FILE 0
#define PDW_WRITING_APPENDED_UPDATE 2
#define PDW_WRITING_PARSED_UPDATE 3

// Scope stack: Document, page and object scopes replace the
// top word; only the path scope is pushed and popped.
struct PdwScopeStack {
  int32_t words[4];
  int32_t top;  // index of the top word, 0 to 3
};

// File callbacks: over the output (and, for updates, input) file.
struct PdwFileCallbacks {
  PdwWriteFn write;  // null: in-memory output
  PdwReadFn read;
  PdwSeekFn seek;
  PdwTellFn tell;
};

// Memory callbacks: memory and error callbacks and the caller's opaque value.
struct PdwMemoryCallbacks {
  PdwErrorHandler error;
  PdwAllocFn alloc;
  PdwAllocFn alloc_zeroed;
  PdwReallocFn realloc;
  PdwFreeFn free;
  void* user;
  uint32_t refused;           // allocations refused so far (pdw_memory_refused_since)
  uint32_t refused_reported;  // of them, those that a report of code 1 followed
};

struct PdwMd5Context;

struct PdwContext {
  uint32_t magic;                  // PDW_MAGIC while alive
  int32_t version;                 // PDF version times ten
  int32_t asked_version;           // the version a new document was opened with
  int32_t asked_below_headers;     // 1: it was below 10, and counts as 17
  PdwScopeStack scope;             // scope stack
  PdwDocumentInfo info;            // document information: document_info.h
  PdwOutputState out;              // output: output.h
  PdwFileCallbacks io;             // file callbacks
  int32_t real_precision;          // decimals written after the point
  PdwMemoryCallbacks mem;          // memory and error callbacks
  PdwResourceConfig resources;     // resource configuration: fonts/resource_config.h
  PdwCatalogSettings catalog;      // catalog settings: document_end.h
  PdwObjectTable objects;          // object table: objects.h
  PdwPageTable pages;              // page table: objects.h
  PdwLeafTable leaves;             // leaf page-tree nodes: objects.h
  PdwExistingFile existing;        // existing file: update/update_state.h
  int32_t writing_mode;            // PDW_WRITING_*
  PdwStampingState stamping;       // stamping: stamps/stamps.h
  PdwKeptObjects kept;             // kept object texts: objects.h
  PdwFontTable fonts;              // fonts: fonts/font_table.h
  PdwColorTables colors;           // colours: content/color.h (colour spaces, patterns)
  PdwImageTables images;           // images: images/images.h (image table, XObject list)
  PdwOutlineState outlines;        // outlines: outlines.h
  PdwPageState page;               // open page: objects.h
  PdwAnnotationState annotations;  // annotations: annotations/annotations.h
  PdwSaveLevels levels;            // save levels: content/graphics.h
  PdwTextSettings text;            // text settings: content/text_state.h
  int32_t deflate_level;           // 0 uncompressed, 1 to 9
  PdwMd5Context* id_digest;        // digest of the file identifier
  PdwEncryptionState encryption;   // encryption: security/encryption_state.h
  PdwEncodingSlots encodings;      // encodings: fonts/encodings.h
  PdwPageDefaults page_defaults;   // page defaults: objects.h
  PdwAppendLists append;           // append lists: update/update_state.h
  int32_t written_page_rotation;   // 0, 90, 180 or 270
  PdwDocumentLayer doc_layer;      // document layer: document_layer.h
  PdwRawAppend raw;                // raw append: append/append_state.h
  PdwStampTable stamp_table;       // stamp table: stamps/stamp_table.h
};

// pdw_signal_error with its arguments as a va_list.
void pdw_signal_error_v(PdwContext* ctx, int code, const char* format, va_list args);

// Refused allocations: a step that may fail for want of memory deep in
// what it calls takes the mark at its start, and at a failure asks whether
// an allocation was refused since, so that it reports the failure as memory
// that cannot be had (code 1) and not as the fault it would otherwise be.
// Every report of code 1 covers the allocations refused before it, so that
// a refusal is reported once, by the innermost step that reports it.
uint32_t pdw_memory_mark(const PdwContext* ctx);
int pdw_memory_refused_since(const PdwContext* ctx, uint32_t mark);
// When an allocation was refused since mark: reports it (code 1, the
// format's text) unless a report of code 1 came after it already, and
// gives 1. Otherwise 0, and nothing is reported.
int pdw_report_refused_memory(PdwContext* ctx, uint32_t mark, const char* format, ...);
int pdw_report_refused_memory_v(PdwContext* ctx, uint32_t mark, const char* format, va_list args);

// Runs call, code of the platform layer or of the standard library that
// allocates with operator new: what it throws never leaves a writer call
// made from C. std::bad_alloc (memory that cannot be had) counts as an
// allocation refused, so that the caller fails and reports it as it does
// one that the context's callbacks refused (pdw_report_refused_memory,
// pdw_output_fail_refused); anything else is reported as the failure of
// what was called (code 3). Result 1 when call returned, 0 when it threw.
template <typename Call>
int pdw_run_allocating(PdwContext* ctx, Call&& call) noexcept {
  try {
    call();
    return 1;
  } catch (const std::bad_alloc&) {
    ctx->mem.refused++;
  } catch (...) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "a system service failed");
  }
  return 0;
}

// Scope stack. pdw_scope_check reports a scope outside the mask (no code)
// and returns 0 then, 1 when the scope is allowed.
int32_t pdw_current_scope(const PdwContext* ctx);
void pdw_set_scope(PdwContext* ctx, int32_t scope);
int pdw_push_scope(PdwContext* ctx, int32_t scope);
int pdw_pop_scope(PdwContext* ctx);
int pdw_scope_check(PdwContext* ctx, int32_t mask, const char* entry);

// Stdio callbacks over the context's output stream.
size_t pdw_stdio_write(PdwContext* ctx, const void* bytes, size_t length);
size_t pdw_stdio_read(PdwContext* ctx, void* buffer, size_t length);
int pdw_stdio_seek(PdwContext* ctx, long offset, int origin);
long pdw_stdio_tell(PdwContext* ctx);

// Settings and callbacks (the parameters by keyword will set them too):
// the PDF version times ten, and the write, read and seek callbacks.
void pdw_set_version(PdwContext* ctx, int32_t version);
void pdw_set_write_callback(PdwContext* ctx, PdwWriteFn write);
void pdw_set_read_callback(PdwContext* ctx, PdwReadFn read);
void pdw_set_seek_callback(PdwContext* ctx, PdwSeekFn seek);

// String helpers.
int pdw_strnicmp(const char* a, const char* b, size_t n);
int pdw_strcmpi(const char* a, const char* b);
char* pdw_ltoa(long value, char* out, int radix);

#endif  // SHEAF_WRITER_CORE_CONTEXT_H
