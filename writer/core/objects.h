// Objects, pages and content streams: numbering indirect objects, the page
// table and its leaf nodes, content streams with their length objects, and
// the page objects kept in memory until the document ends.
#ifndef SHEAF_WRITER_CORE_OBJECTS_H
#define SHEAF_WRITER_CORE_OBJECTS_H

#include <stddef.h>
#include <stdint.h>

#include "writer/core/text_buffer.h"

struct PdwContext;

#define PDW_OBJECT_TABLE_CAPACITY 2048
#define PDW_PAGE_TABLE_CAPACITY 512
#define PDW_LEAF_TABLE_CAPACITY 64
#define PDW_KEPT_OBJECTS_CAPACITY 512
#define PDW_CONTENT_LIST_CAPACITY 64
#define PDW_PAGES_PER_LEAF 10

// Content state of the open page.
#define PDW_CONTENT_NONE 0
#define PDW_CONTENT_STREAM 1
#define PDW_CONTENT_PATH 2
#define PDW_CONTENT_TEXT 3

// Procedure-set flags.
#define PDW_PROCSET_IMAGE_B 1
#define PDW_PROCSET_IMAGE_C 2
#define PDW_PROCSET_IMAGE_I 4
#define PDW_PROCSET_TEXT 8

// Group 11: indirect objects by local number (index 1..count).
struct PdwObjectTable {
  int64_t* offsets;  // -1 until the object is written
  int32_t capacity;
  int32_t count;
  int32_t* generations;
};

// Group 12: page object numbers, index 1 = first page, -1 = not numbered.
struct PdwPageTable {
  int32_t* numbers;
  int32_t* existing_numbers;  // pages of the existing file (append mode)
  int32_t capacity;
  int32_t count;
};

// Group 13: leaf page-tree nodes, ten pages each.
struct PdwLeafTable {
  int32_t* numbers;  // 0: not numbered yet
  int32_t capacity;
  int32_t current;  // index of the current leaf
  int32_t pages_in_current;
};

// Group 17: object texts kept until the document end (page objects).
struct PdwKeptObject {
  int32_t number;  // object-number base included
  size_t length;
  char* text;  // owned
};
struct PdwKeptObjects {
  PdwKeptObject* items;
  int32_t count;
  int32_t capacity;
};

// Group 19: the open page.
struct PdwPageState {
  int32_t resources_number;
  int32_t length_number;     // length object of the open content stream
  int32_t* content_numbers;  // content streams of the page, in order
  int32_t* content_flags;    // layer flags (0 when opened here)
  int32_t content_capacity;
  int32_t content_count;
  int32_t content_state;  // PDW_CONTENT_*
  int32_t effect_code;    // page transition
  int32_t effect_value;
  int32_t procset;     // PDW_PROCSET_* bits
  int64_t data_start;  // output offset where the open stream's data began
  float width;
  float height;
  float boxes[4][4];  // crop, bleed, trim, art: llx, lly, urx, ury
  int32_t insert_position;
  int32_t pages_begun;  // pages begun in this document
};

// Group 26: stamp and text defaults.
struct PdwPageDefaults {
  char encoding[64];
  int32_t origin_x;
  int32_t origin_y;
  int32_t width_pt;
  int32_t height_pt;
  int32_t existing_rotation;
};

// Document start.
PdwContext* pdw_create_file(const char* path, int32_t version);
int pdw_open_output(PdwContext* ctx, const char* path);
int pdw_reset_document(PdwContext* ctx);
int pdw_init_document_tables(PdwContext* ctx);
void pdw_make_random_tag(PdwContext* ctx);
// Five capital letters and a NUL at out (6 bytes): the i-th letter is entry
// codes[i] % 26 of the writer's fixed permutation of A to Z. Resource tags
// and the names of temporary copies are made with it.
void pdw_tag_letters(const unsigned char codes[5], char* out);
void pdw_write_header(PdwContext* ctx);
void pdw_reset_page_defaults(PdwContext* ctx, int keep_page);
// The header has the same length for every version.
#define PDW_HEADER_LENGTH 15
size_t pdw_format_header(int32_t version, char* out);
// Frees the per-document tables (object, page, leaf, kept, content,
// old-object and changed lists, identifier digest, stored catalog text).
void pdw_release_document_tables(PdwContext* ctx);

// Objects. pdw_new_object_number returns 0 when the table cannot grow.
int32_t pdw_new_object_number(PdwContext* ctx);
int32_t pdw_begin_object(PdwContext* ctx, int32_t number);
// Records the current offset for a local object number without writing.
void pdw_mark_object_offset(PdwContext* ctx, int32_t number);
int pdw_grow_page_table(PdwContext* ctx);
// Doubles an i32 array of capacity entries, new entries set to fill.
int pdw_grow_i32_array(PdwContext* ctx, int32_t** array, int32_t capacity, int32_t fill);
int pdw_grow_kept_objects(PdwContext* ctx);
// Keeps an object text (a copy) under number (base included) for the end.
int pdw_keep_object(PdwContext* ctx, int32_t number, const char* text, size_t length);

// Content streams and pages.
int pdw_begin_content_stream(PdwContext* ctx);
void pdw_end_content_stream(PdwContext* ctx);
void pdw_begin_page(PdwContext* ctx, float width, float height, int32_t insert_position);
void pdw_end_page(PdwContext* ctx);
void pdw_close_page(PdwContext* ctx);
int32_t pdw_next_page_parent(PdwContext* ctx);
int32_t pdw_page_parent_of(PdwContext* ctx, int32_t position);
// Rotation of the pages written from now on: 0, 90, 180 or 270.
int pdw_set_page_rotation(PdwContext* ctx, int32_t degrees);
// Optional page box (0 crop, 1 bleed, 2 trim, 3 art) of the open page.
int pdw_set_page_box(PdwContext* ctx, int which, float llx, float lly, float urx, float ury);

// Procedure sets and existing resource texts.
void pdw_write_procset(PdwContext* ctx);
int pdw_get_dict_entry_value(PdwContext* ctx, const char* dict, const char* key, PdwText* value);
// Finds the value of a whole key (with or without its "/") at the top level
// of the first dictionary of text (which may start with an object header);
// nested dictionaries, arrays and strings are skipped whole. Result the
// start of the value (blanks skipped), or null when the key is absent.
const char* pdw_find_dict_value(const char* text, const char* key);
// 1 when text holds name ("/Name") as a whole name.
int pdw_has_name(const char* text, const char* name);
int pdw_merge_procset(PdwContext* ctx, PdwText* resources);
int pdw_merge_procset_array(PdwContext* ctx, PdwText* array);

#endif  // SHEAF_WRITER_CORE_OBJECTS_H
