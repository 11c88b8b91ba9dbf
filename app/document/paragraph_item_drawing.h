// Drawing a paragraph item (DocumentHandle::draw_paragraph_item): its font,
// and the filled box behind each line.
#ifndef SHEAF_APP_DOCUMENT_PARAGRAPH_ITEM_DRAWING_H
#define SHEAF_APP_DOCUMENT_PARAGRAPH_ITEM_DRAWING_H

#include "app/document/page_spec.h"

struct PdwContext;

// The font of the item, set as the current font at its size: its index, or
// negative when it cannot be had.
int select_paragraph_font(PdwContext* writer, const ParagraphItem& item);

// A box with corners (x1, y1) and (x2, y2) in whole points from the top-left
// corner of the open page (y downward), stroked with line_width (1 to 1000)
// in stroke_color, or filled with fill_color when fill is not 0; colours
// 0x00BBGGRR. 1 drawn; 0 for a coordinate outside 0 .. 14399 or a box
// without width or height (nothing is drawn).
int draw_text_frame(PdwContext* writer, int x1, int y1, int x2, int y2, int line_width,
                    int stroke_color, int fill, int fill_color);

#endif  // SHEAF_APP_DOCUMENT_PARAGRAPH_ITEM_DRAWING_H
