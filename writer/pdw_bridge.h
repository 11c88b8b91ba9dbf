// The writer's interface to the program layer (app/), beside the public
// header writer/pdw.h: what the update of a parsed document, the object
// copier, the page edits and item drawings and the document handle ask of a
// writer context. Each call does one job named by it, and the sections
// below follow those jobs; app/ never sees the context's record.
//
// app/ includes this header and writer/pdw.h, nothing else of writer/
// (scripts/test checks it). Writer sources include it where they define or
// call these functions; the context's record (writer/core/context.h) does
// not need it. Object numbers called local are without the object-number
// base (pdw_object_base); full numbers include it.
#ifndef SHEAF_WRITER_PDW_BRIDGE_H
#define SHEAF_WRITER_PDW_BRIDGE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "writer/core/text_buffer.h"
#include "writer/pdw.h"

// --- Document start and end.

// Resets every per-document table and makes the resource tag; enters
// document scope. Result 1, or 0 when the tables cannot be allocated.
int pdw_reset_document(PdwContext* ctx);
// Frees the open document without writing anything more (closing an output
// file the context opened) and returns to object scope.
void pdw_abandon_document(PdwContext* ctx);
// pdw_create_file for a file written through a copy of descriptor, a
// descriptor of the regular file at path that the caller made (and keeps):
// path is never opened, so that nothing put under the name since is written
// to; it names the file in reports and in the file identifier. The file is
// locked as pdw_create_file locks its file and emptied; it is never
// removed. A descriptor opened for appending (O_APPEND) takes every write
// at the file's end, as a standard output opened with >> does (see
// pdw_create_file): the header counts as having left the output with the
// first bytes that do. The new context, or null.
PdwContext* pdw_create_file_on_descriptor(int descriptor, const char* path, int32_t version);
// The same on a context made already (pdw_open_output for such a file):
// result 1, or -1.
int pdw_open_output_descriptor(PdwContext* ctx, int descriptor, const char* path);
// The number of blocks that the context's memory callbacks refused so far.
uint32_t pdw_refused_allocations(const PdwContext* ctx);
// Five capital letters and a NUL at out (6 bytes): the i-th letter is entry
// codes[i] % 26 of the writer's fixed permutation of A to Z. Resource tags
// and the names of temporary copies are made with it.
void pdw_tag_letters(const unsigned char codes[5], char* out);
// Raises the document's PDF version (times ten) to version; a lower one
// leaves it as it is. A header still in the output buffer follows at once;
// the document end writes it again in a file that can seek.
void pdw_raise_version(PdwContext* ctx, int32_t version);

// --- Growable texts.

// PdwText and its functions (writer/core/text_buffer.h, a plain record
// that needs nothing else of the writer, the one internal header this one
// brings): the one growable text, grown through a context's allocator; app/
// builds its object texts in it.

// --- Output.

// Hands the buffered bytes to the write callback. Nothing happens for
// in-memory output or while a stream body is open. Result 0 when the output
// has failed.
int pdw_output_flush(PdwContext* ctx);
// Number formatting, the writer's one way of writing numbers.
// Digits at out (room for PDW_FORMAT_INTEGER_MAX bytes when width <= 64);
// result the pointer after them. Widths above 64 are taken as 64.
#define PDW_FORMAT_INTEGER_MAX 80
char* pdw_format_integer(char* out, long value, int width, char fill, int base);
// Two hex digits a byte at out (2 * length bytes, no NUL), lower-case when
// lower is not 0; result the pointer after them.
char* pdw_format_hex(char* out, const void* bytes, size_t length, int lower);
// The syntax layer's escapes (writer/core/pdf_syntax.h), the writer's one
// way of writing strings and names: a literal string's inside into out (room
// for 2 * length bytes), a name's bytes after its "/" into out (room for
// 3 * length bytes); result the bytes written.
size_t pdw_syntax_escape_literal(const void* bytes, size_t length, char* out);
size_t pdw_syntax_escape_name(const void* bytes, size_t length, char* out);
// The number after the last "startxref" in a file's tail: 1 and *offset, or
// 0 when there is none.
int pdw_syntax_last_startxref(const char* data, size_t length, int64_t* offset);
// The file name kept for the file identifier (a copy; "-" for the standard
// output). Result 1, or 0 when memory cannot be had for the copy: the
// output then fails (reported, code 1). A context whose file was opened by
// its name (pdw_create_file, pdw_open_for_append), which it looks up again,
// keeps that name: the call gives 0 and changes nothing.
int pdw_set_output_name(PdwContext* ctx, const char* name);
// Makes every later flush fail (the write callback takes nothing), so that
// nothing more reaches the file.
void pdw_refuse_output(PdwContext* ctx);
// 1 when the output goes to stream.
int pdw_output_stream_is(const PdwContext* ctx, const FILE* stream);
// Moves the output file's position to its end (through the seek callback,
// when there is one).
void pdw_seek_output_end(PdwContext* ctx);
// Flushes the stdio stream under the output. Result 1, or 0 when that
// failed.
int pdw_flush_output_stream(PdwContext* ctx);
// The object whose strings and stream data are being produced (full
// number): encryption keys are made for it.
void pdw_set_current_object(PdwContext* ctx, int32_t number, int32_t generation);

// --- Objects.

// Next local object number (its offset -1 until written, generation 0), or
// 0 when the table cannot grow (for memory that cannot be had the output
// fails then, reported with code 1).
int32_t pdw_new_object_number(PdwContext* ctx);
// Records the current offset for a local object number without writing.
void pdw_mark_object_offset(PdwContext* ctx, int32_t number);
// The object-number base: the existing file's highest number in an update,
// 0 in a new file.
int32_t pdw_object_base(const PdwContext* ctx);
// Local object numbers given so far.
int32_t pdw_object_count(const PdwContext* ctx);
// 1 when the local object has been written (its offset recorded).
int pdw_object_written(const PdwContext* ctx, int32_t local);
// Sets the generation of a local object, written into its cross-reference
// entry; outside the table nothing happens.
void pdw_set_object_generation(PdwContext* ctx, int32_t local, int32_t generation);

// --- Pages.

// Appends a page to the page table under the local number (growing the
// table); a slot numbered before keeps its number. Result 1, or 0 when the
// table cannot grow.
int pdw_append_page(PdwContext* ctx, int32_t local);
// Counts one page into the leaf table: leaf k holds pages 10k+1 to 10k+10.
// Result the current leaf's node number, or 0 when the table cannot grow.
int32_t pdw_next_page_parent(PdwContext* ctx);
// The leaf numbers reserved while the pages were counted; null when there
// is no table.
const int32_t* pdw_leaf_table(const PdwContext* ctx);

// --- The update of a parsed document.

// What the program read from a parsed file for its update. The callbacks
// get user.
struct PdwParsedFile {
  FILE* stream;           // the file, open for reading and writing; stays the caller's
  const char* file_name;  // kept for the file identifier
  int32_t last_number;    // highest object number: the base of new numbers
  int64_t prev_xref;      // offset of the last cross-reference section, 0 none
  int32_t catalog_number;
  int32_t info_number;  // 0: no information object
  int32_t info_generation;
  // The trailer's /ID elements, copied byte for byte (first null: none).
  const void* id_first;
  size_t id_first_length;
  int32_t id_first_literal;
  const void* id_second;
  size_t id_second_length;
  // Encryption: kind (PDW_ENCRYPTION_*), /Encrypt number and file key
  // (null: not known).
  int32_t encryption_kind;
  int32_t encrypt_number;
  const unsigned char* file_key;
  int32_t file_key_length;
  // The page tree's /Count, when page_count_known is 1.
  int32_t page_count_known;
  int32_t page_count;
  int32_t pages;  // pages listed by page_number
  void* user;
  // The cross-reference entry of number: result 1 when it is in use.
  int (*entry)(void* user, int32_t number, int64_t* offset, int32_t* generation);
  // The object number of page index (from 1).
  int32_t (*page_number)(void* user, int32_t index);
  // The catalog object's text ("N G obj << ... >> endobj ") in a block from
  // pdw_alloc that the writer takes over (*length bytes), or null. Called
  // once the encryption is set: strings are encrypted for the catalog.
  char* (*catalog_text)(PdwContext* ctx, void* user, size_t* length);
};
// Starts the update of a parsed document: the file's stream (when it cannot
// be positioned, a document that writes nothing), its name, old
// cross-reference entries, numbering, trailer values, identifier,
// encryption, catalog text and page table, each page counted into its
// leaf. Result 1, or 0 when the stream could not be taken.
int pdw_begin_parsed_update(PdwContext* ctx, const PdwParsedFile* file);

// What only the program knows of the existing pages when the update's page
// tree points them at their new leaves (full object numbers).
struct PdwParsedPages {
  void* user;
  // The generation under which the page tree refers to page number.
  int32_t (*generation_of)(void* user, int32_t number);
  // Writes page number again (pdw_write_old_object) with /Parent pointing
  // at parent. Result 1, or 0 when the page cannot be read.
  int (*write_page_again)(PdwContext* ctx, void* user, int32_t number, int32_t parent);
};
// Finishes the update of a parsed document: the fonts and colour spaces the
// edits used; with the catalog's text, a new page tree over every page (each
// page written again to point at its leaf; the old tree stays as it is
// otherwise) and the catalog pointing at it; the information object; the
// cross-reference section, the trailer and the end of the file. Result 1,
// or 0 when the output failed.
int pdw_finish_parsed_update(PdwContext* ctx, const PdwParsedPages* pages);

// Writes the text of object number (generation) of the existing file again
// at the end of the output, and records its new offset as an object changed
// in this update. Result 1, or 0 (an offset that cannot be recorded fails
// the output).
int pdw_write_old_object(PdwContext* ctx, int32_t number, int32_t generation, const void* text,
                         size_t length);

// Marks the document as edited (1) so that its update is appended, or
// clears the mark (0).
void pdw_set_update_changed(PdwContext* ctx, int changed);
int pdw_update_changed(const PdwContext* ctx);
// 1 when the information value of slot (PDW_INFO_*) is set.
int pdw_info_is_set(const PdwContext* ctx, int slot);

// --- Encryption of the document being written.

// The encryption of a source file as the document being written repeats
// it: the same kind, revision, key, O, U, P and first identifier element,
// so that the source's passwords open the new file.
struct PdwRepeatedEncryption {
  int32_t kind;         // PDW_ENCRYPTION_RC4 or PDW_ENCRYPTION_AES
  int32_t revision;     // /R: 2, 3 or 4
  int32_t permissions;  // /P
  int32_t key_length;   // bytes
  unsigned char key[16];
  unsigned char owner_value[32];  // O
  unsigned char user_value[32];   // U
  unsigned char id[16];           // first /ID element
};
// Takes over a source's encryption for a new file (its /Encrypt dictionary
// is written at the end); the document's version rises to what it needs.
// Result 1; 0 when the writer cannot repeat it (a revision or key length it
// does not handle, a key that does not make U, a context that is not
// writing a new file, a header that has left the output for good below the
// version it needs): nothing is changed then.
int pdw_repeat_encryption(PdwContext* ctx, const PdwRepeatedEncryption* source);
// 1 when the document is encrypted (encryption kind not none).
int pdw_cipher_enabled(const PdwContext* ctx);
// 1 when an update can repeat the encryption: the /Encrypt object is known
// and there is a file key.
int pdw_encryption_repeatable(const PdwContext* ctx);
// The bytes encrypted for the current object (pdw_set_current_object) with
// the document's string encryption, in a new block from the context's
// allocator (*out, *out_length; the caller frees it with pdw_free). Result
// 1, or 0 when the document is not encrypted or encryption failed.
int pdw_encrypt_current_object_string(PdwContext* ctx, const void* bytes, size_t length,
                                      unsigned char** out, size_t* out_length);

// --- Edited pages: drawing on a page of an existing document.

// Layers of a page's content streams: above (after) or beneath (before) the
// page's existing content.
#define PDW_LAYER_ABOVE 0
#define PDW_LAYER_BENEATH 1
// Opens page `page` (from 1) of the existing document for drawing: its box
// (x1, y1, x2, y2: the crop box, else the media box) and /Rotate become the
// page state that placement and text use; the page number is the one the
// stamp macros print. Writes a save stream (beneath) and a restore stream
// (above), so that the old content runs inside a save and restore pair, and
// opens a content stream for the drawing; page scope. Result 1, or 0
// outside document scope or when a stream could not be begun.
int pdw_begin_page_edit(PdwContext* ctx, int32_t page, float x1, float y1, float x2, float y2,
                        int32_t rotation);
// Closes the drawing of the open page edit (paths ended, text and colour
// state reset, the open content stream closed); the scope stays page.
void pdw_end_page_edit_drawing(PdwContext* ctx);
// Content streams of the open page in the order they were made: their
// count, and the full object number of one of them (0 outside the list)
// with its layer (PDW_LAYER_*).
int32_t pdw_page_content_count(const PdwContext* ctx);
int32_t pdw_page_content_stream(const PdwContext* ctx, int32_t index, int32_t* layer);
// The page's resource dictionary text (length bytes, "<< ... >>") with what
// the drawing used merged in: procedure sets, fonts, colour spaces, patterns
// and image XObjects. Indirect entries of those kinds must have been made
// inline. Result a new block from pdw_alloc (*merged_length bytes, NUL
// after them; the caller frees it), or null (reported) when the text is no
// dictionary or memory runs out (the output fails then).
char* pdw_merge_page_resources(PdwContext* ctx, const char* resources, size_t length,
                               size_t* merged_length);
// The open page's geometry for placing drawings: origin and size in whole
// points and rotation (0, 90, 180, 270); null pointers are skipped.
void pdw_page_geometry(const PdwContext* ctx, int32_t* origin_x, int32_t* origin_y, int32_t* width,
                       int32_t* height, int32_t* rotation);
// The encoding that drawings use for standard fonts ("1252" by default).
const char* pdw_default_encoding(const PdwContext* ctx);
// Pages that the document had when it was opened (0 for a new file).
int32_t pdw_opened_page_count(const PdwContext* ctx);
// Ends the page edit after its page object and links were written: back to
// document scope, and the output flushed at the end of the file.
void pdw_end_page_edit(PdwContext* ctx);

// --- Images of drawn items.

// The type of an image file from its first 10 bytes (the file is closed
// again): PDW_IMAGE_TYPE_*, 0 for none of them, -1 when the file cannot be
// opened or read.
int32_t pdw_image_file_type(const char* file_name);
// The image items' flag: the next image opened passes
// PDW_IMAGE_OPTION_MASKED; every open clears it.
void pdw_set_mask_next_image(PdwContext* ctx, int32_t on);

// --- Edited pages: drawn items.

// What a text block is drawn with (besides its text and font).
struct PdwTextBlock {
  int32_t x, y;           // top-left corner, whole points from the page's top-left; or a code
  int32_t width, height;  // the box; 0 or below: from the lines
  int32_t size;           // font size in points
  int32_t color;          // Windows colour value: red in the low byte, then green, blue
  int32_t center, right;  // alignment (centre wins)
  int32_t wrap;           // break lines at blanks
  int32_t dx, dy;         // offset on the displayed page, y downward
  int32_t rotation;       // degrees; the page's rotation is added
  int32_t layer;          // 1: beneath the page's old content
  int32_t decoration;     // 1: the text decoration is on while the lines are shown
  int32_t link_kind;      // PDW_LINK_* (writer/pdw.h)
  const char* link_target;
  int32_t link_page;
  int32_t page_count;  // link pages are clamped to it
};

// A width in whole points, rounded up so that it holds the width: text
// held to a whole width stays within it. Float noise below a thousandth of
// a point is not counted (widths that add up to 200 give 200, not 201).
// Held within the range of 32 bits.
int32_t pdw_whole_points_up(double value);

// Draws text (length bytes, macros already expanded) as a block in font on
// the open page: its lines, placed and aligned, in content streams of their
// own whose layer flag is the block's. Result 1, or 0 when memory runs out
// (reported, code 1; nothing is drawn then, or the text without its link).
int pdw_draw_text_block(PdwContext* ctx, const PdwTextBlock* block, int32_t font, const char* text,
                        size_t length);

// What a line is drawn with: a straight stroked line whose length follows
// the page as displayed.
struct PdwLineBlock {
  int32_t x, y;  // top-left corner of the line's box, or a code (as given)
  int32_t thickness;
  int32_t color;  // Windows colour value
  int32_t dx, dy;
  int32_t rotation;
  int32_t layer;
  // Length in percent of the displayed height (wins) or width; neither:
  // the displayed width.
  int32_t width_percent, height_percent;
};

// Draws the line on the open page in content streams of its own whose layer
// flag is the block's. Result 1.
int pdw_draw_line_block(PdwContext* ctx, const PdwLineBlock* block);

// What an open image is drawn with.
struct PdwImageBlock {
  int32_t image;  // index of an open image
  int32_t x, y;   // top-left corner (0 counts as 1), or a code
  // The drawn size in points; 0 or below: the image's own size, scaled by
  // the percentage when one is given.
  int32_t width, height;
  int32_t width_percent, height_percent;
  int32_t dx, dy;
  int32_t rotation;
  int32_t layer;
  int32_t link_kind;  // PDW_LINK_*; the link covers the image's box
  const char* link_target;
  int32_t link_page;
  int32_t page_count;  // link pages are clamped to it
};

// Places the image on the open page, scaled into its box, in content
// streams of their own whose layer flag is the block's. Result 1, or 0 when
// the image has no size, or its link could not be added (reported; the
// image is drawn).
int pdw_draw_image_block(PdwContext* ctx, const PdwImageBlock* block);

// Sets the fill or stroke colour (which, PDW_COLOR_KEY_*) from a Windows
// colour value, in the RGB space.
void pdw_set_stamp_color(PdwContext* ctx, const char* which, int32_t color);

// --- Edited pages: annotations and stamps.

// Gives the value of an indirect object of the parsed document as PDF text
// ("[5 0 R 6 0 R]"), in a new block from pdw_alloc (*length bytes, a NUL
// after them), or null when it has none.
typedef char* (*PdwObjectTextFn)(PdwContext* ctx, void* user, int32_t number, int32_t generation,
                                 size_t* length);
// Merges the links of the open page into the /Annots entry of the page's
// object text (length bytes): an inline array is extended, an indirect
// one is brought inline through value_of and extended, and a page without
// /Annots gets an array. Result the merged text in a new block from
// pdw_alloc (*merged_length bytes, NUL after them; the caller frees it
// with pdw_free), or null when the text is no dictionary or memory runs
// out. With no links the result is a copy of the text.
char* pdw_merge_annots_parsed(PdwContext* ctx, const char* page_text, size_t length,
                              PdwObjectTextFn value_of, void* user, size_t* merged_length);
// Writes the objects of the open page's links (numbered by a merge or by
// the page's array); pdw_free_page_annots then frees the list.
void pdw_write_annotations(PdwContext* ctx);
void pdw_free_page_annots(PdwContext* ctx);

// --- Copying from source documents.

// Index of the entry for name (reused unless force_new is 1); 0 on failure.
// Memory that cannot be had for it fails the output (reported, code 1), as
// it does for a number map that cannot grow, and for the catalog's text
// below: the objects copied would be numbered anew, or lost.
int32_t pdw_register_source(PdwContext* ctx, const char* name, int force_new);
// Local output number of a source object of the current entry; an unmapped
// number gets pdw_new_object_number. *was_mapped (when given) is 1 for a
// number mapped before. A number beyond PDW_SOURCE_MAP_LIMIT (which no valid
// file uses) gets a new number every time, so that a damaged reference
// cannot make the map huge. Gives 0 for a negative number, when no entry is
// selected or when memory runs out.
int32_t pdw_map_source_object(PdwContext* ctx, int32_t number, int* was_mapped);
// Registers the entry for name (reused unless force_new is 1) and selects
// it. Result its index, 0 on failure (nothing is selected then).
int32_t pdw_use_source(PdwContext* ctx, const char* name, int force_new);
// The entry for name, new, becomes the source of every later copy, whatever
// pdw_use_default_source is asked (copy option "new source").
void pdw_fix_copy_source(PdwContext* ctx, const char* name);
// Selects the entry for name (reused) unless a source was fixed.
void pdw_use_default_source(PdwContext* ctx, const char* name);
// 1 when an entry is selected.
int pdw_source_selected(const PdwContext* ctx);
// Copy options are numbered 1..PDW_COPY_OPTION_COUNT. The source table
// (writer/update/source_documents.h) defines the count too: the compiler
// warns of a writer source that includes both if they ever differ.
#define PDW_COPY_OPTION_COUNT 7
// Copy option index (1..PDW_COPY_OPTION_COUNT), on (1) or off (0).
void pdw_set_copy_option(PdwContext* ctx, int index, int on);
int pdw_copy_option(const PdwContext* ctx, int index);
// The catalog's whole object text (a copy), written with the new page tree
// at the document end. Result 1, or 0 when the copy cannot be allocated (the
// output has failed then).
int pdw_set_catalog_text(PdwContext* ctx, const char* text, size_t length);
// Writes a null object under every local number that a source map gave but
// that no object took (the stored catalog's number excepted).
void pdw_write_unreached_objects(PdwContext* ctx);

#endif  // SHEAF_WRITER_PDW_BRIDGE_H
