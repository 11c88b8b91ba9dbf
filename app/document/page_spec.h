// Page descriptions for DocumentHandle::add: either a page of an opened
// document that is to be copied, or a page size with a list of stamp items
// to draw on it.
#ifndef SHEAF_APP_DOCUMENT_PAGE_SPEC_H
#define SHEAF_APP_DOCUMENT_PAGE_SPEC_H

#include "app/common/item_node.h"

class DocumentHandle;

// Paper sizes in points, index 1 to 12. Gives 1 and sets both outputs for an
// index in the table, 0 (outputs untouched) for any other index.
int paper_size(int index, int* width, int* height);

struct PageGeometry {
  int paper;     // 1..12: index into the paper table; 0: custom width/height
  int width;     // points
  int height;    // points
  int rotation;  // degrees, normalised by PageSpec::rotation

  PageGeometry();
};

// Item kinds held in a PageItemNode (app/common/item_node.h).
enum {
  PAGE_ITEM_HEAD = -1,
  PAGE_ITEM_TEXT = 0,
  PAGE_ITEM_IMAGE = 1,
  PAGE_ITEM_LINE = 2,
  PAGE_ITEM_PARAGRAPH = 3
};

// Alignments of a text item's lines in its box; any other value is left.
enum { kAlignCentre = 17, kAlignRight = 18 };

// A text stamp item. The texts are owned, NUL-terminated heap blocks (free).
struct TextItem {
  char* font_name;  // standard font name or installed font's name
  char* text;       // stamp macros are expanded when drawn
  int x;            // points, or a position code -1..-9; 0 counts as 1
  int y;
  int color;      // Windows colour value 0x00BBGGRR
  int font_size;  // whole points
  int decoration;
  int rotation;    // degrees
  int layer;       // 1 beneath the existing content, 0 on top
  int word_wrap;   // 1: long lines break at their last blank that fits
  int box_width;   // <= 0: the widest line
  int box_height;  // <= 0: (font size + 2) * lines
  int alignment;   // 17 centre, 18 right, else left
  int offset_x;
  int offset_y;
  int link_kind;  // 0 none, 1 URI, 2 page here, 3 launch, 4 page of another file
  char* link_target;
  int link_page;

  TextItem();
};

// A straight stroked line whose length follows the page size.
struct LineItem {
  int x;  // points, or a position code -1..-9; 0 counts as 1
  int y;
  int color;      // Windows colour value 0x00BBGGRR
  int thickness;  // line width in points; also the height of its box
  int offset_x;
  int offset_y;        // positive moves down
  int rotation;        // degrees
  int layer;           // 1 beneath the existing content, 0 on top
  int width_percent;   // length in percent of the page width
  int height_percent;  // length in percent of the page height (wins)

  LineItem();
};

// An image file placed scaled and rotated, optionally linked. The texts are
// owned, NUL-terminated heap blocks (free).
struct ImageItem {
  char* file_name;
  int page;  // the page of a TIFF file
  int x;     // points, or a position code -1..-9; 0 counts as 1
  int y;
  int box_width;   // drawn width; 0: the image's own width
  int box_height;  // drawn height; 0: the image's own height
  int offset_x;
  int offset_y;
  int rotation;        // degrees
  int layer;           // 1 beneath the existing content, 0 on top
  int width_percent;   // scale in percent when box_width is 0
  int height_percent;  // scale in percent when box_height is 0
  int link_kind;       // 0 none, 1 URI, 2 page here, 3 launch, 4 page of another file
  char* link_target;
  int link_page;

  ImageItem();
};

// A text file drawn as lines wrapped to the page width and flowed down the
// page, beginning further pages when told to. The texts are owned,
// NUL-terminated heap blocks (free).
struct ParagraphItem {
  char* file_name;  // the text file; a byte-order mark gives its encoding
  char* font_name;  // standard font name or installed font's name
  int font_size;    // whole points; also the distance between lines
  int color;        // Windows colour value 0x00BBGGRR
  int background;   // colour of a box behind each line; -1 none
  int margin_left;
  int margin_right;
  int margin_top;
  int margin_bottom;
  int tab_width;    // blanks per tab: below 1 means 4, above 16 means 16
  int decoration;   // underlined when not 0
  int rotation;     // degrees; each line is turned by (360 - rotation) mod 360
  int widen_page;   // not 0: no wrapping; the page widens to the widest line
  int wrap_mode;    // 0 none, 1 at word boundaries, else at the character
  int grow_page;    // not 0: the page grows to hold every line; no page breaks
  int split_pages;  // not 0: full pages break; 1: form feeds break pages too

  ParagraphItem();
};

// Releases one item record of the given kind with the texts it owns.
void release_page_item(int kind, void* item);

class PageSpec {
 public:
  PageGeometry geometry;
  PageItemNode head;       // list head, kind -1
  PageItemNode* tail;      // last node; &head when the list is empty
  DocumentHandle* source;  // opened document whose page this names, or none
  int source_page;         // 1-based; meaningful only with a source

  PageSpec();
  PageSpec(int paper, int width, int height, int rotation);
  virtual ~PageSpec();

  PageSpec(const PageSpec&) = delete;
  PageSpec& operator=(const PageSpec&) = delete;

  // Stores the geometry and empties the item list; gives 1.
  int set_geometry(int paper, int width, int height, int rotation);
  // Appends a copy of the item (with copies of its texts); gives 1, or 0
  // when the item has no font name or no text.
  int add_text_item(const TextItem& item);
  // Appends a heap item record of the given kind (PAGE_ITEM_*, made with
  // new, its texts with malloc) and takes ownership of it; gives 1, or 0
  // for no item or an unknown kind (the item stays the caller's). When
  // memory for its node cannot be had the item is released and
  // std::bad_alloc goes on.
  int append_item(int kind, void* item);
  // Releases every node after the head with its item; the list is empty.
  void free_items();

  // w <= 0 queries the width; w > 0 sets it (paper becomes custom).
  int width(int w);
  // h <= 0 queries the height; h > 0 sets it (paper becomes custom).
  int height(int h);
  // degrees > 0 stores a rotation first; the stored value is then
  // normalised and snapped to 0, 90, 180 or 270, stored and given.
  int rotation(int degrees);
};

#endif  // SHEAF_APP_DOCUMENT_PAGE_SPEC_H
