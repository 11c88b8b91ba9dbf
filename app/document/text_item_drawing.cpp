// Drawing a text item on the open page of a handle's writer: macros
// expanded, lines laid out and aligned, the box placed by position code or
// coordinates on the page as displayed, rotated, coloured, optionally
// linked, in content streams of its own beneath or above the page's
// existing content.
#include "app/document/document_handle.h"
#include "app/document/item_drawing.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

int DocumentHandle::draw_text_item(const TextItem* item) {
  PdwContext* writer = writer_;
  if (!item || !writer) return 0;
  const int font = item_font(writer, item->font_name);
  if (font < 0) return 0;
  size_t length = 0;
  char* expanded = pdw_expand_stamp_macros(writer, item->text ? item->text : "", &length);
  if (!expanded) return 0;
  PdwTextBlock block = {};
  block.x = item->x;
  block.y = item->y;
  block.width = item->box_width;
  block.height = item->box_height;
  block.size = item->font_size;
  block.color = item->color;
  block.center = item->alignment == kAlignCentre;
  block.right = item->alignment == kAlignRight;
  block.wrap = item->word_wrap;
  block.dx = item->offset_x;
  block.dy = item->offset_y;
  block.rotation = item->rotation;
  block.layer = item->layer;
  block.decoration = item->decoration;
  block.link_kind = item->link_kind;
  block.link_target = item->link_target;
  block.link_page = item->link_page;
  block.page_count = pdw_opened_page_count(writer);
  const int drawn = pdw_draw_text_block(writer, &block, font, expanded, length);
  pdw_free(writer, expanded);
  return drawn;
}
