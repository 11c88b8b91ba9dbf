// What the drawings of page items share: the font of an item by name, its
// Windows colour value set as an RGB colour, the box placed by position or
// position code on the page as displayed, the link over the box, and the
// content streams of their own in their layer.
#ifndef SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
#define SHEAF_APP_DOCUMENT_ITEM_DRAWING_H

#include <cstdint>

struct PdwContext;

// An item's box on the open page. Positions are whole points from the
// top-left corner of the unrotated page, y downward; offsets are in the
// page's PDF space.
struct ItemBox {
  int angle;               // the item's rotation plus the page's
  int width, height;       // the box (its rotated bounding box when turned)
  int x, y;                // the box's top-left corner
  int centre_x, centre_y;  // the box's centre
  int offset_x, offset_y;  // the item's offset turned with the page
  int origin_x, origin_y;  // the page's origin
  int page_height;

  // Where a turned item's coordinate system is moved: the box's centre in
  // PDF space.
  float pivot_x() const;
  float pivot_y() const;
  // The box's left edge and top edge in PDF space.
  float left() const;
  float top() const;
};

// The item's total angle on the open page: its rotation plus the page's.
int item_angle(PdwContext* writer, int rotation);
// The box's size replaced by the bounding box of the box turned by angle
// (whole points).
void turn_item_box(int angle, int* width, int* height);
// Places a width x height box at (x, y), a position or the same position
// code -1..-9 on both, with the offset (on the page as displayed, a
// positive y moving down) and the angle given; fills box.
void place_item_box(PdwContext* writer, int width, int height, int x, int y, int offset_x,
                    int offset_y, int angle, ItemBox* box);
// Adds an item's link over the rectangle (llx, lly, urx, ury), with a solid
// border of width 0. kind: 1 URI, 2 page of this document, 3 launch a file
// (backslashes become slashes), 4 page of another file; the others, and
// kinds 1, 3 and 4 without a target, add nothing. A page is kept within 1
// and the opened document's page count.
void add_item_link(PdwContext* writer, int kind, const char* target, int page, float llx, float lly,
                   float urx, float ury, const char* destination);
// Sets the colour which (PDW_COLOR_KEY_*) to colour, a Windows colour value
// 0x00BBGGRR, in the RGB space.
void set_item_color(PdwContext* writer, const char* which, int colour);
// The font of an item: a standard font through the font table (in the
// page defaults' encoding), any other name among the installed fonts. -1
// when it cannot be had (also for a null or empty name).
int item_font(PdwContext* writer, const char* name);
// Ends the item's content stream, begins the next one and gives the item's
// streams (from the one open when it began, start_count being the count of
// streams then) its layer.
void finish_item_streams(PdwContext* writer, int start_count, int layer);

#endif  // SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
