// Text objects of a page's content stream: their end, which every operator
// that must stand outside a text object calls first.
#include "writer/core/context.h"

void pdw_end_text_object(PdwContext* ctx) {
  if (ctx->page.content_state != PDW_CONTENT_TEXT) return;
  ctx->page.content_state = PDW_CONTENT_STREAM;
  pdw_write_string(ctx, "ET\n");
}
