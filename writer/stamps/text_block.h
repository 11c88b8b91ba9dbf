// A block of text drawn on the open page as a stamp: broken into lines that
// fit a box (or the page), aligned, placed by position or position code,
// turned with the page, coloured, optionally linked, and laid beneath or on
// top of the page's old content. The writer's text stamps and the program's
// text items draw through the same layout and placement.
#ifndef SHEAF_WRITER_STAMPS_TEXT_BLOCK_H
#define SHEAF_WRITER_STAMPS_TEXT_BLOCK_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// At most this many lines are laid out.
#define PDW_TEXT_LINES_MAX 1024

// Lines of a laid-out text: each its own NUL-terminated allocation with its
// width in whole points (truncated).
struct PdwTextLines {
  int32_t count;
  int32_t max_width;  // the widest line
  int32_t widths[PDW_TEXT_LINES_MAX];
  char* lines[PDW_TEXT_LINES_MAX];
};

// Breaks text (length bytes) into lines measured in font at size: a line
// feed ends a line; a line wider than box_width (when above 0), or than the
// page width less 2 points, ends before the character that overflows it.
// With wrap, a line that overflows ends before its last blank (after its
// first character) instead: at a box edge the next line begins with that
// blank, at the page edge the blank is dropped and blanks after the break
// are skipped; a word with no blank before it is cut where it stops fitting
// and goes on in the next line, so no text is lost. A line always holds at
// least one character. With a box_height above 0 at most box_height / size
// lines are made (breaks at the page edge excepted). Result 1, or 0 when
// memory runs out (lines freed).
int pdw_layout_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width,
                          int32_t box_height, int wrap, const char* text, size_t length,
                          PdwTextLines* lines);
// Pads each line narrower than box_width with leading blanks: the most
// blanks narrower than half the free width (centre), or than the free width
// (right; centre wins). Result 1, or 0 when memory runs out.
int pdw_align_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width, int center,
                         int right, PdwTextLines* lines);
void pdw_free_text_lines(PdwContext* ctx, PdwTextLines* lines);

// A link over rect (llx, lly, urx, ury) by kind: a URI, a page of this
// document (clamped to 1 .. page_count; rotated asks to keep the view), a
// file to launch (backslashes become slashes), or a page of another PDF
// file. Empty targets add nothing. Drawn with a solid border of width 0.
void pdw_add_stamp_link(PdwContext* ctx, const float rect[4], int32_t kind, const char* target,
                        int32_t page, int32_t page_count, int rotated);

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

// Draws text (length bytes, macros already expanded) as a block in font on
// the open page: its lines, placed and aligned, in content streams of their
// own whose layer flag is the block's. Result 1, or 0 when memory runs out
// (nothing is drawn then).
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
// the image has no size.
int pdw_draw_image_block(PdwContext* ctx, const PdwImageBlock* block);

// Sets the fill or stroke colour (which, PDW_COLOR_KEY_*) from a Windows
// colour value, in the RGB space.
void pdw_set_stamp_color(PdwContext* ctx, const char* which, int32_t color);

#endif  // SHEAF_WRITER_STAMPS_TEXT_BLOCK_H
