// The existing file that an incremental update is appended to: its
// cross-reference entries (the old-object table), the objects written again
// in this update (the changed-object list), and what its trailer said.
#ifndef SHEAF_WRITER_UPDATE_UPDATE_STATE_H
#define SHEAF_WRITER_UPDATE_UPDATE_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct PdwContext;
struct PdwParsedPages;

#define PDW_OLD_OBJECT_CAPACITY 10240
#define PDW_CHANGED_LIST_CAPACITY 128

// Existing file: the file an update is appended to.
struct PdwExistingFile {
  int64_t* old_offsets;      // by object number, -1 none
  int32_t* old_generations;  // -1 none
  int32_t old_capacity;      // entries 0 .. old_capacity - 1 (one more allocated)
  int32_t base;              // object-number base, added to every number written
  int64_t prev_xref;         // previous cross-reference offset, 0 none
  int32_t catalog_number;    // the existing catalog, 0 none
  char* catalog_text;        // stored catalog object text (owned), NUL-terminated
  size_t catalog_length;
  int32_t info_number;  // the existing information object, 0 none
  int32_t info_generation;
  // File identifier elements of the existing file, byte for byte (owned).
  unsigned char* id_first;
  size_t id_first_length;
  int32_t id_first_literal;  // 1 when the first element was a literal string
  unsigned char* id_second;
  size_t id_second_length;
  char* pages_node_text;  // existing page-tree node text
  int32_t page_count;     // pages in the existing file
  // While a parsed document's update writes its page tree: what the
  // program knows of the existing pages (null otherwise).
  const PdwParsedPages* parsed_pages;
};

// Append lists: the object lists of an appended update.
struct PdwAppendLists {
  int32_t* changed;  // changed object numbers, -1 ends the list
  int32_t changed_capacity;
  int32_t changed_count;
  // One bit per object number (number / 8 bytes on): set for the numbers in
  // the list.
  unsigned char* changed_bits;
  size_t changed_bits_size;
  int64_t existing_size;  // size of the existing file before this update
};

// The update of a parsed document: writer/pdw_bridge.h.

// Starts a document that appends an update to an open file: resets the
// document, installs the stdio callbacks over the stream (which stays the
// caller's; every write goes to the end of the file, wherever reads left
// the position), and continues every recorded offset at the file's end.
// mode is PDW_WRITING_APPENDED_UPDATE (the appended update written by
// pdw_end_document) or PDW_WRITING_PARSED_UPDATE. Result 1, or 0 when the
// stream cannot be positioned or the tables not allocated.
int pdw_begin_update(PdwContext* ctx, FILE* stream, int32_t mode);

// What the existing file's trailer said: highest object number (the base of
// new numbers), previous cross-reference offset, catalog and information
// object (number, generation; 0 when absent).
void pdw_set_update_trailer(PdwContext* ctx, int32_t base, int64_t prev_xref,
                            int32_t catalog_number, int32_t info_number, int32_t info_generation);
// The existing file's identifier elements, copied byte for byte (null
// first: none). Result 1, or 0 when the copy cannot be allocated.
int pdw_set_existing_id(PdwContext* ctx, const void* first, size_t first_length, int first_literal,
                        const void* second, size_t second_length);
// The existing catalog object text ("N G obj << ... >> endobj "), written
// again with a new page-tree entry by pdw_write_catalog_with_pages.
int pdw_set_existing_catalog_text(PdwContext* ctx, const char* text, size_t length);
// Pages of the existing file.
void pdw_set_existing_page_count(PdwContext* ctx, int32_t count);

// Forms of pdw_set_old_object_entry.
#define PDW_OLD_ENTRY_RECORD 0   // record only when nothing is recorded yet
#define PDW_OLD_ENTRY_REWRITE 1  // set the entry and mark the object changed
#define PDW_OLD_ENTRY_MARK 2     // only mark the object changed
// Old-object table and changed-object list. Negative object numbers are
// refused (result 0); so is a table that cannot grow.
int pdw_set_old_object_entry(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation,
                             int form);
// pdw_set_old_object_entry for an object that this update writes: result
// 1, or 0 with the output failed, since the object would be left out of
// the update's cross-reference section (memory that cannot be had for the
// table is reported, code 1; a number out of range was reported already).
int pdw_enter_old_object(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation,
                         int form);
// 1 when the object (full number) was written again in this update.
int pdw_object_changed(const PdwContext* ctx, int32_t number);

// Marks an object of the existing file as written again in this update.
int pdw_mark_object_changed(PdwContext* ctx, int32_t number);
// Generation recorded for an existing object, 0 when none.
int32_t pdw_old_generation(const PdwContext* ctx, int32_t number);

// The appended update: information object, cross-reference section and
// trailer. Called by pdw_end_document in writing mode 2. Result 1, or 0.
int pdw_write_incremental_update(PdwContext* ctx);
// Writes the stored catalog text again with its page-tree entry pointing at
// root (base included). Result 1, or 0 when there is no catalog text.
int pdw_write_catalog_with_pages(PdwContext* ctx, int32_t root);
// The cross-reference section, trailer and end of file of a parsed
// document's update; the caller writes a CR before. catalog_offset 0: no
// catalog was written. Result 1, or 0.
int pdw_write_update_xref_trailer(PdwContext* ctx, int64_t info_offset, int64_t catalog_offset);
// The pages of a leaf of a parsed document's page tree (local numbers)
// point at it: existing ones are written again through the program, new
// ones from their kept text.
void pdw_point_pages_at_leaf(PdwContext* ctx, int32_t leaf, const int32_t* pages, int32_t count);
// Writes the kept text of new page `page` (local number) with its /Parent
// field filled in with `parent` (local number). Result 1, or 0 when its
// entry cannot be made (the output has failed then).
int pdw_replace_parent_reference(PdwContext* ctx, int32_t page, int32_t parent);
// The old-object table, the changed-object list and the existing file:
// their entry of the concern table (document start and free).
int pdw_reset_update(PdwContext* ctx);
void pdw_free_update(PdwContext* ctx);
// Frees the identifier copies and texts of the existing file.
void pdw_free_existing_file(PdwContext* ctx);

// Edited pages (the rest: writer/pdw_bridge.h).
// Sets the layer of the open page's content streams first..last (0-based,
// in the order opened; clipped to the list): not 0 draws them beneath the
// page's old content, 0 on top of it.
void pdw_set_content_layer(PdwContext* ctx, int32_t first, int32_t last, int32_t layer);
// Ends the open content stream of the open page and begins the next one.
// Result the number of the page's content streams.
int32_t pdw_restart_content_stream(PdwContext* ctx);

#endif  // SHEAF_WRITER_UPDATE_UPDATE_STATE_H
