// Images: the image table (one entry per open image; its index is the
// image handle), the XObject list (one entry per image XObject written),
// image objects, placing, and the format readers that fill an entry and
// have it written at once (TIFF, JPEG, GIF, PNG).
//
// The reader contract. pdw_open_image calls the reader of the type as
// reader (ctx, index, file name, options, page). A successful reader has
// filled width, height, bits, components, colour kind, filter and
// pass-through, and where they apply the palette, key, mask image, invert,
// predictor, decode parameters, resolutions and band fields; has set in use
// to 1 and the file name to a copy of the path; has written the image's
// objects (pdw_write_image_object with first band 1, and for every further
// band again with first band 0 after setting the height to the band's rows);
// has closed its file; and returns the index. A reader checks or buffers its
// data before the first object is written, so that a read error fails the
// open before anything reaches the output. A failing reader frees what it
// allocated and returns -1; the open then resets the entry.
//
// The four formats' readers are one open (pdw_load_image) with a prepare
// step each: prepare reads the file, fills the entry and hands over the data
// to write; the open writes them and frees them. A format is one row of the
// format table (image_formats.cpp): its type code, keyword, signature test
// and reader.
#ifndef SHEAF_WRITER_IMAGES_IMAGES_H
#define SHEAF_WRITER_IMAGES_IMAGES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "writer/core/output.h"
#include "writer/core/text_buffer.h"

struct PdwContext;

#define PDW_IMAGE_TABLE_CAPACITY 128
#define PDW_XOBJECT_LIST_CAPACITY 128

// Number of type codes (PDW_IMAGE_TYPE_*, writer/pdw.h).
#define PDW_IMAGE_TYPES 4

// Filters of the written data (PdwImageEntry.filter).
#define PDW_FILTER_NONE 0
#define PDW_FILTER_LZW 1
#define PDW_FILTER_RUN_LENGTH 2
#define PDW_FILTER_CCITT_FAX 3
#define PDW_FILTER_DCT 4
#define PDW_FILTER_FLATE 5

// Colour kinds (PdwImageEntry.color_kind). Kinds 3, 4, 5, 7 and 8 have
// names but no reader produces them.
#define PDW_IMAGE_GRAY 0
#define PDW_IMAGE_RGB 1
#define PDW_IMAGE_CMYK 2
#define PDW_IMAGE_INDEXED 6
#define PDW_IMAGE_STENCIL 9
// PDW_IMAGE_SEPARATION + n: entry n of the colour-space table (a
// separation), whose tints the samples are.
#define PDW_IMAGE_SEPARATION 10

// XObject kinds and flags.
#define PDW_XOBJECT_IMAGE 1
#define PDW_XOBJECT_USED 1
#define PDW_XOBJECT_DRAWN 2

// The readers' option keywords are PDW_IMAGE_OPTION_* (writer/pdw_keywords.h),
// compared case-sensitively. Each reader takes those its format allows and
// refuses every other text (GIF reports it and goes on), except
// PDW_IMAGE_OPTION_MASKED, which every reader ignores: pdw_open_image_file
// passes it while the mask-next-image flag is set, as the image may be
// masked by the file's own transparency, which every reader applies anyway.

// One image of the image table.
struct PdwImageEntry {
  char* file_name;             // owned copy of the path, for messages
  float width;                 // pixels
  float height;                // pixels; while a band is written, the band's rows
  int32_t bits;                // bits per component: 1, 2, 4 or 8
  int32_t components;          // samples per pixel of the written data: 1, 3 or 4
  int32_t filter;              // PDW_FILTER_*
  int32_t color_kind;          // PDW_IMAGE_GRAY ... PDW_IMAGE_SEPARATION + n
  int32_t invert;              // 1: a decode array inverts every component
  int32_t color_key;           // 1: a colour-key mask of the key bytes
  unsigned char key[4];        // index or gray first; R G B; C M Y K
  int32_t mask_image;          // index of the stencil mask that masks this image; -1 none
  int32_t predictor;           // predictor of Flate and LZW data; 1 none
  int32_t palette_count;       // palette entries, 1 to 256
  unsigned char palette[768];  // R G B per entry
  float x_resolution;          // dots per inch; 0 unknown; negative: an aspect ratio only
  float y_resolution;
  int32_t in_use;  // 1 from a successful open until close
  // 1 when the reader has reported why the open fails (pdw_image_refuse).
  int32_t reported;
  // Text added inside the decode parameters of pass-through data (CCITT
  // parameters, early change, ...).
  PdwText decode_text;
  int32_t band_count;      // XObjects (strips) the image is written as
  int32_t band_rows;       // rows per band
  int32_t palette_object;  // palette stream's local number; -1 none yet
  int32_t pass_through;    // 1: data already encoded for the filter
  // Working words and record of the format reader while the image is open.
  int64_t reader_state[6];
  void* reader_data;
  int32_t xobject;  // XObject-list index of the image's (first band's) XObject
  // The source the image data are copied from; the reader sets it.
  PdwStreamSource source;
};

// The entry whose source src is (readers' source operations find their
// image through it).
inline PdwImageEntry* pdw_image_of_source(PdwStreamSource* src) {
  return (PdwImageEntry*)((char*)src - offsetof(PdwImageEntry, source));
}

struct PdwXObjectEntry {
  uint32_t number;  // local object number (without the base)
  int32_t flags;    // PDW_XOBJECT_USED | PDW_XOBJECT_DRAWN
  int32_t kind;     // PDW_XOBJECT_IMAGE
};

// A format reader (see the contract above).
typedef int32_t (*PdwImageReader)(PdwContext* ctx, int32_t index, const char* file_name,
                                  const char* options, int32_t page);

// Images: the image table and the XObject list.
struct PdwImageTables {
  PdwImageEntry* entries;
  int32_t capacity;
  PdwXObjectEntry* xobjects;
  int32_t xobject_capacity;
  int32_t xobject_count;
  // Set by the image items before they open an image; read and cleared by
  // every open.
  int32_t mask_next_image;
  // The reader of each type code (index PDW_IMAGE_TYPE_* - 1); null: the type
  // has no reader. Set at document start; tests may replace one.
  PdwImageReader readers[PDW_IMAGE_TYPES];
};

// Image table (image_table.cpp). Reset writes an entry's defaults; release
// frees what an entry owns and resets it.
int pdw_init_image_table(PdwContext* ctx);
int pdw_grow_image_table(PdwContext* ctx);
void pdw_free_image_table(PdwContext* ctx);
void pdw_reset_image_entry(PdwImageEntry* entry);
void pdw_release_image_entry(PdwContext* ctx, int32_t index);
// The entry at index when it is in use, else null.
PdwImageEntry* pdw_image_in_use(PdwContext* ctx, int32_t index);
// Document start and end of both tables (the concern table's entries).
int pdw_reset_images(PdwContext* ctx);
void pdw_free_images(PdwContext* ctx);
// The close operation of readers' sources: frees the source's buffer.
int pdw_source_free_buffer(PdwContext* ctx, PdwStreamSource* src);

// Values of an image that the parameters by keyword read (width, height,
// x and y resolution). An index outside the table or not in use reports
// code 9 and gives 0.
#define PDW_IMAGE_VALUE_WIDTH 1
#define PDW_IMAGE_VALUE_HEIGHT 2
#define PDW_IMAGE_VALUE_X_RESOLUTION 3
#define PDW_IMAGE_VALUE_Y_RESOLUTION 4
float pdw_image_value(PdwContext* ctx, int32_t index, int which);

// Options shared by the readers (image_options.cpp). Each reports code 9
// and gives 0 when the option cannot be taken, else 1.
// The separation option: one component, and index names a separation of
// the colour-space table; sets the colour kind.
int pdw_image_take_separation(PdwContext* ctx, PdwImageEntry* entry, int32_t index);
// The mask option: index < 0 means none; else an open single-band stencil
// mask; sets the mask image.
int pdw_image_take_mask(PdwContext* ctx, PdwImageEntry* entry, int32_t index);

// XObject list (xobject_list.cpp).
int pdw_init_xobject_list(PdwContext* ctx);
void pdw_free_xobject_list(PdwContext* ctx);
// Appends {number, used, kind}; number 0 begins a new indirect object and
// stores its number. Result the XObject index, or -1.
int32_t pdw_add_xobject(PdwContext* ctx, int32_t kind, int32_t number);
// "/XObject <<...>> " of the XObjects drawn on the page (flags cleared).
void pdw_write_xobject_resources(PdwContext* ctx);
// The drawn XObjects merged into an existing page's resources, or into an
// XObject dictionary of its own (see pdw_merge_resource_entries).
int pdw_merge_xobject_resources(PdwContext* ctx, PdwText* resources);
int pdw_insert_xobject_entries(PdwContext* ctx, PdwText* dict);

// Image objects (image_objects.cpp): the XObject of image index (band
// first or a further one), and on the first band of an indexed image its
// palette. Result 1, or 0 when the entry cannot be written (nothing is
// written then) or its data could not be copied.
int pdw_write_image_object(PdwContext* ctx, int32_t index, int first);

// What a format's prepare step hands to the open: the image data to write
// (bytes + start, size bytes) and, for an image written in bands, the band
// offsets into bytes (band_count + 1 of them). The open frees bytes and
// band_starts (pdw_free) whatever the result.
struct PdwImageData {
  unsigned char* bytes;
  size_t start;
  size_t size;
  size_t* band_starts;
};

// Reads the file, fills the entry (its file name and mask image are set
// already) and hands over the data. Result 1, or 0 (the open fails). A
// prepare step reports why it fails through pdw_image_refuse once the file
// is known to be of its format; a file it cannot open or that is of no
// such format it leaves to the open, which says so from the file's first
// bytes.
typedef int (*PdwImagePrepare)(PdwContext* ctx, PdwImageEntry* e, const char* file_name,
                               const char* options, int32_t page, PdwImageData* data);

// Reports why the reader refuses the image (code, format and arguments as
// for pdw_signal_error) and marks the entry as reported, so that the open
// adds no report of its own. Result 0, the failing result of a prepare step.
int pdw_image_refuse(PdwContext* ctx, PdwImageEntry* entry, int code, const char* format, ...);
// Opens the image file for reading as a stream, or as a descriptor. A file
// that is not a regular file is reported as such (the entry marked); one
// that cannot be opened is left to the open. Result the stream or null, the
// descriptor or -1.
FILE* pdw_image_open_file(PdwContext* ctx, PdwImageEntry* entry, const char* file_name);
int pdw_image_open_fd(PdwContext* ctx, PdwImageEntry* entry, const char* file_name);
// Reads the image file whole into a new block (freed with pdw_free), *size
// set. A file that cannot be read, or memory that cannot be had for it
// (code 1), is reported (the entry marked); one that cannot be opened is
// left to the open. Result the block, or null.
unsigned char* pdw_image_read_file(PdwContext* ctx, PdwImageEntry* entry, const char* file_name,
                                   size_t* size);

// The open of every format reader: the entry's file name, the format's
// prepare step, the image's objects written from the data handed over.
// Result index, or -1.
int32_t pdw_load_image(PdwContext* ctx, int32_t index, const char* file_name, const char* options,
                       int32_t page, PdwImagePrepare prepare);

// One image format: its type code (PDW_IMAGE_TYPE_*), the keyword that
// names it to pdw_open_image (compared case-insensitively), the test of a
// file's first bytes, and its reader.
struct PdwImageFormat {
  int32_t type;
  const char* keyword;
  int (*signature)(const unsigned char* head, size_t got);
  PdwImageReader reader;
};

// The format of a type code, or null.
const PdwImageFormat* pdw_image_format_of_type(int32_t type);
// The format a keyword names, or null.
const PdwImageFormat* pdw_image_format_of_keyword(const char* keyword);
// The format whose signature the first got bytes of a file match, or null.
const PdwImageFormat* pdw_image_format_of_head(const unsigned char* head, size_t got);

// The format readers (jpeg_reader.cpp, tiff_reader.cpp, gif_reader.cpp,
// png_reader.cpp).
int32_t pdw_load_jpeg_image(PdwContext* ctx, int32_t index, const char* file_name,
                            const char* options, int32_t page);
int32_t pdw_load_tiff_image(PdwContext* ctx, int32_t index, const char* file_name,
                            const char* options, int32_t page);
int32_t pdw_load_gif_image(PdwContext* ctx, int32_t index, const char* file_name,
                           const char* options, int32_t page);
int32_t pdw_load_png_image(PdwContext* ctx, int32_t index, const char* file_name,
                           const char* options, int32_t page);

// The flag that pdw_set_mask_next_image (writer/pdw_bridge.h) sets.
int32_t pdw_mask_next_image(const PdwContext* ctx);

#endif  // SHEAF_WRITER_IMAGES_IMAGES_H
