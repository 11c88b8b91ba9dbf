// The stamp table of a file opened through the handle interface: text,
// image and line stamps queued on the handle and drawn, in table order, on
// every selected page when the handle is closed; and the page selection.
#ifndef SHEAF_WRITER_STAMPS_STAMP_TABLE_H
#define SHEAF_WRITER_STAMPS_STAMP_TABLE_H

#include <stdint.h>

struct PdwContext;

// Kinds of stamp entries.
#define PDW_STAMP_FREE 0
#define PDW_STAMP_IMAGE 1
#define PDW_STAMP_TEXT 2
#define PDW_STAMP_LINE 3

// The table's first capacity (it doubles when full).
#define PDW_STAMP_TABLE_FIRST 16

// One stamp. Positions are whole points from the top-left corner of the
// unrotated page (y downward), or the same position code -1..-9 on both.
struct PdwStampEntry {
  int32_t kind;      // PDW_STAMP_*
  int32_t x, y;      // position or code (text, image); the line's start (line)
  int32_t width;     // box width (text, image); line thickness (line)
  int32_t height;    // box height (text, image)
  char* file_name;   // image file (owned)
  char* text;        // text with its macros (owned)
  int32_t color;     // Windows colour value: red in the low byte (text, line)
  int32_t flags;     // PDW_STAMP_CENTER, PDW_STAMP_RIGHT, PDW_STAMP_WRAP (text)
  int32_t rotation;  // degrees, 0 or more
  int32_t layer;     // 1: beneath the page's old content
  int32_t decoration;
  int32_t dx, dy;  // offset on the displayed page, y downward
  int32_t font_code;
  char font_name[64];
  int32_t size;            // font size (text)
  int32_t height_percent;  // vertical image scale; line length in % of the displayed height
  int32_t width_percent;   // horizontal image scale; line length in % of the displayed width
  char* link_target;       // owned
  int32_t link_kind;       // PDW_LINK_* (writer/pdw.h)
  int32_t link_page;
  int32_t image;  // while the stamps are drawn: the image opened for it, -1 none
};

// Stamp table: the stamps of the handle interface and the pages the close
// stamps.
struct PdwStampTable {
  PdwStampEntry* entries;
  int32_t capacity;
  // Page selection: (0, 0) every page; (-1, -1) even, (-2, -2) odd,
  // (-3, -3) the last page; otherwise first and count (0: to the end).
  int32_t select_first;
  int32_t select_count;
};

// Document start: an empty table of PDW_STAMP_TABLE_FIRST entries, every
// page selected. Result 1, or 0 when memory runs out.
int pdw_reset_stamp_table(PdwContext* ctx);
// Frees every entry's texts and the table.
void pdw_free_stamp_table(PdwContext* ctx);
// The first free entry, the table doubled (new half zeroed) when none is
// free. Null when memory runs out.
PdwStampEntry* pdw_add_stamp_entry(PdwContext* ctx);

// Drawing on the page open for editing, with a content stream open (left
// open). The text stamp: 1 drawn, 0 when its font cannot be found or memory
// runs out. The image stamp (its image opened by pdw_open_stamp_image): 1
// drawn, 0 when its image is not open. The line stamp: 1.
int pdw_draw_text_stamp(PdwContext* ctx, const PdwStampEntry* entry);
int pdw_draw_image_stamp(PdwContext* ctx, const PdwStampEntry* entry);
int pdw_draw_line_stamp(PdwContext* ctx, const PdwStampEntry* entry);
// Opens the image of an image stamp once for every page (outside a page):
// 1, 0 when the file cannot be read, is of no known type or cannot be
// opened as an image, -1 when the image is 14400 points or more in either
// direction. pdw_close_stamp_image closes it again.
int pdw_open_stamp_image(PdwContext* ctx, PdwStampEntry* entry);
void pdw_close_stamp_image(PdwContext* ctx, PdwStampEntry* entry);

// Helpers of the stamp drawings (writer/stamps/text_block.cpp).
// The stamp's total rotation: its own plus the page's.
int32_t pdw_stamp_angle(const PdwContext* ctx, int32_t rotation);
// The box's size replaced by its rotated bounding box, in whole points
// rounded up (held within the range of 32 bits), so that the box holds all
// of the rotated one.
void pdw_rotated_whole_box(int32_t* width, int32_t* height, int32_t angle);
// A stamp's size, box side, percentage, position or offset held to what a
// page can hold: -PDW_MAX_PAGE_SIZE .. PDW_MAX_PAGE_SIZE. Every drawing
// takes its values through it, so that no value of an int gives a sum
// beyond 32 bits.
int32_t pdw_stamp_points(int32_t value);
// Ends the stamp's content stream, begins the next one (none after the
// page's last stamp), and gives the stamp's streams (from index first - 1,
// the one open when the stamp began) the stamp's layer.
void pdw_finish_stamp_streams(PdwContext* ctx, int32_t first, int32_t layer);

#endif  // SHEAF_WRITER_STAMPS_STAMP_TABLE_H
