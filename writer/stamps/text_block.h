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

// Lines of a laid-out text: each its own NUL-terminated allocation with its
// width in whole points (rounded up), in arrays that grow with the count.
// A record set to zeros is empty.
struct PdwTextLines {
  int32_t count;
  int32_t capacity;   // the room of both arrays
  int32_t max_width;  // the widest line
  int32_t* widths;
  char** lines;
};

// Breaks text (length bytes) into lines measured in font at size (every line
// the text makes; lines is an empty record, which takes them): a line
// feed ends a line; a line wider than box_width (when above 0), or longer
// than the page holds along the text's direction (the text turned by angle
// on the unrotated page; less 2 points), ends before the character that
// overflows it.
// With wrap, a line that overflows ends before its last blank (after its
// first character) instead: at a box edge the next line begins with that
// blank, at the page edge the blank is dropped and blanks after the break
// are skipped; a word with no blank before it is cut where it stops fitting
// and goes on in the next line, so no text is lost. A line always holds at
// least one character. With a box_height above 0 at most box_height / size
// lines are made (breaks at the page edge excepted). Result 1, or 0 when
// memory runs out (lines freed).
int pdw_layout_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width,
                          int32_t box_height, int wrap, int32_t angle, const char* text,
                          size_t length, PdwTextLines* lines);
// Pads each line narrower than box_width with leading blanks: the most
// blanks narrower than half the free width (centre), or than the free width
// (right; centre wins). Result 1, or 0 when memory runs out.
int pdw_align_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width, int center,
                         int right, PdwTextLines* lines);
// Frees the lines and their arrays; the record is empty again.
void pdw_free_text_lines(PdwContext* ctx, PdwTextLines* lines);

// A link over rect (llx, lly, urx, ury) by kind: a URI, a page of this
// document (clamped to 1 .. page_count; rotated asks to keep the view), a
// file to launch (backslashes become slashes), or a page of another PDF
// file. Empty targets add nothing. Drawn with a solid border of width 0.
// Result 1, or 0 when the link could not be added (reported).
int pdw_add_stamp_link(PdwContext* ctx, const float rect[4], int32_t kind, const char* target,
                       int32_t page, int32_t page_count, int rotated);

// The text, line and image blocks that stamps and page items draw:
// writer/pdw_bridge.h.

#endif  // SHEAF_WRITER_STAMPS_TEXT_BLOCK_H
