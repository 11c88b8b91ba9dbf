// Drawing a text stamp: its macros expanded for the page being stamped,
// its font looked up, and the text drawn as a block.
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int pdw_draw_text_stamp(PdwContext* ctx, const PdwStampEntry* entry) {
  if (!pdw_context_valid(ctx) || !entry || entry->kind != PDW_STAMP_TEXT) return 0;
  // Memory refused for the font was reported by the lookup already.
  uint32_t mark = pdw_memory_mark(ctx);
  int32_t font = pdw_find_font(ctx, entry->font_name, pdw_default_encoding(ctx), 0);
  if (font < 0) {
    if (!pdw_report_refused_memory(ctx, mark, "text stamp not drawn: no font %s", entry->font_name))
      pdw_signal_error(ctx, PDW_ERR_RESOURCE, "text stamp not drawn: no font %s", entry->font_name);
    return 0;
  }
  size_t length = 0;
  char* text = pdw_expand_stamp_macros(ctx, entry->text, &length);
  if (!text) return 0;
  PdwTextBlock block = {};
  block.x = entry->x;
  block.y = entry->y;
  block.width = entry->width;
  block.height = entry->height;
  block.size = entry->size;
  block.color = entry->color;
  block.center = (entry->flags & PDW_STAMP_CENTER) != 0;
  block.right = (entry->flags & PDW_STAMP_RIGHT) != 0;
  block.wrap = (entry->flags & PDW_STAMP_WRAP) != 0;
  block.dx = entry->dx;
  block.dy = entry->dy;
  block.rotation = entry->rotation;
  block.layer = entry->layer;
  block.decoration = entry->decoration;
  block.link_kind = entry->link_kind;
  block.link_target = entry->link_target;
  block.link_page = entry->link_page;
  block.page_count = ctx->existing.page_count;
  int drawn = pdw_draw_text_block(ctx, &block, font, text, length);
  pdw_free(ctx, text);
  return drawn;
}
