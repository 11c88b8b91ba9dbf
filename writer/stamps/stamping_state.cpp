// The page being stamped: its number, which the page macros print, and
// whether the stamp being drawn is its last.
#include "writer/core/context.h"

int pdw_reset_stamping(PdwContext* ctx) {
  ctx->stamping.current_page = 0;
  ctx->stamping.last_on_page = 0;
  return 1;
}

void pdw_set_stamp_page(PdwContext* ctx, int32_t page) {
  if (pdw_context_valid(ctx)) ctx->stamping.current_page = page;
}
