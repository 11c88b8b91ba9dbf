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

// Object table: indirect objects by local number (index 1..count).
struct PdwObjectTable {
  int64_t* offsets;  // -1 until the object is written
  int32_t capacity;
  int32_t count;
  int32_t* generations;
};

// Page table: page object numbers, index 1 = first page, -1 = not numbered.
struct PdwPageTable {
  int32_t* numbers;
  int32_t* existing_numbers;  // pages of the existing file (append mode)
  int32_t capacity;
  int32_t count;
};

// Leaf table: leaf page-tree nodes, ten pages each.
struct PdwLeafTable {
  int32_t* numbers;  // 0: not numbered yet
  int32_t capacity;
  int32_t current;  // index of the current leaf
  int32_t pages_in_current;
};

// Kept objects: object texts kept until the document end (page objects).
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

// Open page: what the page being written holds.
struct PdwPageState {
  int32_t resources_number;
  // The resource dictionary of the last page written and its object (0
  // while that page holds it itself): a page whose dictionary is the same
  // shares the object.
  PdwText last_resources;
  int32_t last_resources_number;
  int32_t content_deflated;  // the open content stream is deflated
  int32_t* content_numbers;  // content streams of the page, in order
  int32_t* content_flags;    // layer flags (0 when opened here)
  int32_t content_capacity;
  int32_t content_count;
  int32_t content_state;  // PDW_CONTENT_*
  int32_t effect_code;    // page transition
  int32_t effect_value;
  int32_t procset;  // PDW_PROCSET_* bits
  float width;
  float height;
  float boxes[4][4];  // crop, bleed, trim, art: llx, lly, urx, ury
  int32_t insert_position;
  int32_t pages_begun;  // pages begun in this document
  // 1 while a page of an existing document is edited and its drawing
  // streams are open: each starts from the page's initial graphics state.
  int32_t editing_existing;
};

// Page defaults: stamp and text defaults.
struct PdwPageDefaults {
  // The name of the encoding that stamps and text items show their text
  // in, whole whatever its length (a heap copy, null until the first
  // reset: the alias of the built-in encoding).
  char* encoding;
  int32_t origin_x;
  int32_t origin_y;
  int32_t width_pt;
  int32_t height_pt;
  int32_t existing_rotation;
};

// The whole points of the open page's origin and size are held within
// +-PDW_PAGE_POINTS_LIMIT, far beyond any page a reader shows, so that the
// sums that place stamps and items on it stay within 32 bits.
#define PDW_PAGE_POINTS_LIMIT (1 << 26)
// A page box value in whole points: truncated and held within the limit;
// a value that is not a number gives 0.
int32_t pdw_page_points(double value);

// Document start (pdw_create_file, pdw_open_output: writer/pdw.h;
// pdw_reset_document, pdw_tag_letters: writer/pdw_bridge.h).
void pdw_make_random_tag(PdwContext* ctx);
void pdw_write_header(PdwContext* ctx);
// The header has the same length for every version.
#define PDW_HEADER_LENGTH 15
size_t pdw_format_header(int32_t version, char* out);
// 1 when a version (times ten) has a header of its own (10 to 18); any
// other is written as PDF 1.7.
int pdw_version_has_header(int32_t version);
// A new file whose header is still at the start of the output buffer
// (neither flushed nor taken) gets it written again with the document's
// version. Result 1 when it did.
int pdw_refresh_header(PdwContext* ctx);
// 1 when the header has left the output for good: taken from in-memory
// output, or flushed to an output that cannot seek back to it.
int pdw_header_fixed(const PdwContext* ctx);
// A feature (named by what, for the report) of a new file needs PDF
// version (times ten): the document's version rises to it. A header that
// has left the output for good cannot say it: that is reported (code 3)
// and the result is 0, so that the caller can refuse the feature. An
// update keeps its file's version. Result 1 when the version suffices.
int pdw_need_version(PdwContext* ctx, int32_t version, const char* what);
// The version of the filters FlateDecode and RunLengthDecode.
#define PDW_FLATE_VERSION 12
// The version of a page's BleedBox, TrimBox and ArtBox.
#define PDW_PAGE_BOX_VERSION 13
// The object table with the kept objects, and the page, leaf and content
// tables: their entries of the concern table (document start and free).
int pdw_reset_objects(PdwContext* ctx);
void pdw_free_objects(PdwContext* ctx);
int pdw_reset_pages(PdwContext* ctx);
void pdw_free_pages(PdwContext* ctx);

// Objects (numbering and offsets for the program: writer/pdw_bridge.h).
// Begins an indirect object (0: under a new number): records its offset and
// writes its header with the object-number base added. Result the number.
int32_t pdw_begin_object(PdwContext* ctx, int32_t number);
// The text of a page object kept for the document end under its full
// number (length in *length); null when none is kept.
const char* pdw_kept_object_text(const PdwContext* ctx, int32_t number, size_t* length);
int pdw_grow_page_table(PdwContext* ctx);
// Doubles an i32 array of capacity entries, new entries set to fill.
int pdw_grow_i32_array(PdwContext* ctx, int32_t** array, int32_t capacity, int32_t fill);
// Doubles a table of *capacity records of size bytes each, the new records
// zeroed, and doubles *capacity. Result 1, or 0 (the table unchanged).
int pdw_grow_records(PdwContext* ctx, void** array, int32_t* capacity, size_t size);
int pdw_grow_kept_objects(PdwContext* ctx);
// Keeps an object text (a copy) under number (base included) for the end.
int pdw_keep_object(PdwContext* ctx, int32_t number, const char* text, size_t length);

// Content streams and pages (begin, end, rotation and boxes: writer/pdw.h).
int pdw_begin_content_stream(PdwContext* ctx);
void pdw_end_content_stream(PdwContext* ctx);
int32_t pdw_page_parent_of(PdwContext* ctx, int32_t position);

// Procedure sets and existing resource texts. pdw_set_procset sets the
// PDW_PROCSET_* bits of the open page.
void pdw_set_procset(PdwContext* ctx, int32_t flags);
void pdw_write_procset(PdwContext* ctx);
int pdw_get_dict_entry_value(PdwContext* ctx, const char* dict, const char* key, PdwText* value);
// Reads object number's text (its header up to and including "endobj")
// from the existing file through the old-object table into out. Result 1,
// or 0 when the object is unknown, cannot be read or has no "endobj".
int pdw_read_existing_object(PdwContext* ctx, int32_t number, PdwText* out);
// 1 when text holds name ("/Name") as a whole name.
int pdw_has_name(const char* text, const char* name);
int pdw_merge_procset(PdwContext* ctx, PdwText* resources);
// Merges what the open page's drawing used (procedure sets, fonts, colour
// spaces, patterns, image XObjects) into a resource dictionary held as
// text. Result 1, or 0 when one of the merges failed (the others are made).
int pdw_merge_drawn_resources(PdwContext* ctx, PdwText* resources);
// Page edits of existing documents: the open page's geometry from its box
// (llx, lly, urx, ury, in order) and rotation, its streams and state
// afresh, page scope; a save stream beneath the old content and a restore
// stream above it are written, and streams opened from now on are wrapped.
// With shared given, the two streams are written once for all the pages
// edited: their numbers (without the base) are kept there by the first
// edit (while they are 0) and listed again by later edits. Result 1, or 0
// when the two streams could not be written.
int pdw_prepare_page_edit(PdwContext* ctx, const double box[4], int32_t rotation,
                          int32_t shared[2]);
int pdw_merge_procset_array(PdwContext* ctx, PdwText* array);

// A kind of resource entries that a concern flags for the open page: the
// resource key ("/ColorSpace", "/XObject", ...) and its flagged entries.
struct PdwResourceEntries {
  const char* key;
  // Appends "/Name n 0 R " for every flagged entry whose name skip does not
  // hold (null: none). Result the number appended, or -1 when text could
  // not grow.
  int32_t (*append)(PdwContext* ctx, PdwText* text, const char* skip);
  // Clears every flag.
  void (*clear)(PdwContext* ctx);
};
// Writes "key <<entries>> " for a new page's resources and clears the
// flags; nothing when no entry is flagged. Entries that memory cannot be
// had for fail the output (reported, code 1).
void pdw_write_resource_entries(PdwContext* ctx, const PdwResourceEntries* kind);
// Existing resource dictionaries: the flagged entries are added to the
// dictionary that the first "<<" of resources opens (its dictionary of the
// key, inline or indirect, is extended or made). An indirect dictionary is
// written again as a new version of its object. Results 1, or 0 when the
// text could not be merged (the entries stay flagged).
int pdw_merge_resource_entries(PdwContext* ctx, const PdwResourceEntries* kind, PdwText* resources);
// Adds the flagged entries to the dictionary that the first "<<" of dict
// opens.
int pdw_merge_resource_dict_entries(PdwContext* ctx, const PdwResourceEntries* kind, PdwText* dict);

#endif  // SHEAF_WRITER_CORE_OBJECTS_H
