// Page geometry, the paper table and the stamp item list of a PageSpec.
#include "app/document/page_spec.h"

#include <cstdlib>
#include <goo/gmem.h>
#include <new>

namespace {

struct PaperSize {
  int width;
  int height;
};

// Points; index 1 (the default) is 594 x 792.
const PaperSize kPaperTable[12] = {
    {594, 792}, {2380, 3368}, {1684, 2380}, {1190, 1684}, {842, 1190}, {421, 595},
    {297, 421}, {501, 709},   {612, 792},   {612, 1008},  {1224, 792}, {792, 1224},
};

bool paper_in_table(int index) {
  return index >= 1 && index <= 12;
}

void free_text_item(TextItem* item) {
  if (!item) return;
  free(item->font_name);
  free(item->text);
  free(item->link_target);
  delete item;
}

void free_image_item(ImageItem* item) {
  if (!item) return;
  free(item->file_name);
  free(item->link_target);
  delete item;
}

void free_paragraph_item(ParagraphItem* item) {
  if (!item) return;
  free(item->file_name);
  free(item->font_name);
  delete item;
}

}  // namespace

int paper_size(int index, int* width, int* height) {
  if (!paper_in_table(index)) return 0;
  if (width) *width = kPaperTable[index - 1].width;
  if (height) *height = kPaperTable[index - 1].height;
  return 1;
}

// Defaults match entry 1 of the paper table, so width(-1) and height(-1) give 594 and 792 either
// way.
PageGeometry::PageGeometry() : paper(1), width(594), height(792), rotation(0) {}

// add_text_item replaces font_name, text and link_target with heap copies, so only the copies held
// in a PageSpec own their texts.
TextItem::TextItem()
    : font_name(const_cast<char*>("Courier")),
      text(nullptr),
      x(64),
      y(64),
      color(255),
      font_size(16),
      decoration(0),
      rotation(0),
      layer(0),
      word_wrap(1),
      box_width(-1),
      box_height(-1),
      alignment(0),
      offset_x(0),
      offset_y(0),
      link_kind(0),
      link_target(nullptr),
      link_page(0) {}

LineItem::LineItem()
    : x(0),
      y(0),
      color(0),
      thickness(0),
      offset_x(0),
      offset_y(0),
      rotation(0),
      layer(0),
      width_percent(0),
      height_percent(0) {}

ImageItem::ImageItem()
    : file_name(nullptr),
      page(0),
      x(0),
      y(0),
      box_width(0),
      box_height(0),
      offset_x(0),
      offset_y(0),
      rotation(0),
      layer(0),
      width_percent(0),
      height_percent(0),
      link_kind(0),
      link_target(nullptr),
      link_page(0) {}

ParagraphItem::ParagraphItem()
    : file_name(nullptr),
      font_name(nullptr),
      font_size(12),
      color(0),
      background(-1),
      margin_left(0),
      margin_right(0),
      margin_top(0),
      margin_bottom(0),
      tab_width(4),
      decoration(0),
      rotation(0),
      widen_page(0),
      wrap_mode(0),
      grow_page(0),
      split_pages(0) {}

// LineItem holds no text, so a plain delete is enough; an unknown kind releases nothing.
void release_page_item(int kind, void* item) {
  switch (kind) {
    case PAGE_ITEM_TEXT:
      free_text_item(static_cast<TextItem*>(item));
      break;
    case PAGE_ITEM_IMAGE:
      free_image_item(static_cast<ImageItem*>(item));
      break;
    case PAGE_ITEM_LINE:
      delete static_cast<LineItem*>(item);
      break;
    case PAGE_ITEM_PARAGRAPH:
      free_paragraph_item(static_cast<ParagraphItem*>(item));
      break;
    default:
      break;
  }
}

// tail starts at the head, so append_item links new nodes the same way whether or not the list is
// empty.
PageSpec::PageSpec() : tail(&head), source(nullptr), source_page(0) {}

PageSpec::PageSpec(int paper, int width, int height, int rotation)
    : tail(&head), source(nullptr), source_page(0) {
  geometry.paper = paper;
  geometry.width = width;
  geometry.height = height;
  geometry.rotation = rotation;
}

PageSpec::~PageSpec() {
  free_items();
}

// Changing the geometry also discards every stamp item already added.
int PageSpec::set_geometry(int paper, int width, int height, int rotation) {
  geometry.paper = paper;
  geometry.width = width;
  geometry.height = height;
  geometry.rotation = rotation;
  free_items();
  return 1;
}

// The member-wise copy still points at the caller's texts until the three copies below replace
// them. If append_item then throws, it releases this copy with its texts.
int PageSpec::add_text_item(const TextItem& item) {
  if (!item.font_name || !item.text) return 0;
  TextItem* copy = new TextItem(item);
  copy->font_name = copyString(item.font_name);
  copy->text = copyString(item.text);
  copy->link_target = item.link_target ? copyString(item.link_target) : nullptr;
  return append_item(PAGE_ITEM_TEXT, copy);
}

// Once the kind is valid the list owns the item, even on std::bad_alloc, which releases it before
// rethrowing.
int PageSpec::append_item(int kind, void* item) {
  if (!item || kind < PAGE_ITEM_TEXT || kind > PAGE_ITEM_PARAGRAPH) return 0;
  PageItemNode* node = nullptr;
  try {
    node = new PageItemNode();
  } catch (const std::bad_alloc&) {
    release_page_item(kind, item);
    throw;
  }
  node->kind = kind;
  node->item = item;
  // Linking at the tail keeps items in the order they were added.
  tail->next = node;
  tail = node;
  return 1;
}

void PageSpec::free_items() {
  PageItemNode* node = head.next;
  while (node) {
    // The next pointer is read before the node is deleted.
    PageItemNode* next = node->next;
    release_page_item(node->kind, node->item);
    delete node;
    node = next;
  }
  // The head is reset and tail points back at it, so the spec can take new items.
  head.kind = PAGE_ITEM_HEAD;
  head.item = nullptr;
  head.next = nullptr;
  tail = &head;
}

// A query gives the table width while paper indexes the table, else the stored width. When
// setting, a missing height is taken from the table first, so the page keeps a height once it
// becomes custom. For example, with paper 9 and height 0, width(700) stores height 792, paper 0
// and width 700.
int PageSpec::width(int w) {
  if (w <= 0) {
    int pw = 0;
    if (paper_size(geometry.paper, &pw, nullptr)) return pw;
    return geometry.width;
  }
  int ph = 0;
  if (paper_size(geometry.paper, nullptr, &ph) && geometry.height <= 0) geometry.height = ph;
  geometry.paper = 0;
  geometry.width = w;
  return w;
}

// Mirrors width: a missing width is taken from the table before the paper becomes custom.
int PageSpec::height(int h) {
  if (h <= 0) {
    int ph = 0;
    if (paper_size(geometry.paper, nullptr, &ph)) return ph;
    return geometry.height;
  }
  int pw = 0;
  if (paper_size(geometry.paper, &pw, nullptr) && geometry.width <= 0) geometry.width = pw;
  geometry.paper = 0;
  geometry.height = h;
  return h;
}

// Any degrees <= 0 only re-snaps the stored value. The double modulo maps negatives into 0..359.
// For example, -100 gives 260, which snaps to 270, and 330 lies above 315, so it snaps to 0.
int PageSpec::rotation(int degrees) {
  if (degrees > 0) geometry.rotation = degrees;
  int r = (geometry.rotation % 360 + 360) % 360;
  int snapped;
  if (r <= 45)
    snapped = 0;
  else if (r <= 135)
    snapped = 90;
  else if (r <= 225)
    snapped = 180;
  else if (r <= 315)
    snapped = 270;
  else
    snapped = 0;
  geometry.rotation = snapped;
  return snapped;
}
