// The document's pattern table: patterns named "/P<tag><index>" in the
// resources of the pages that use them.
#include "writer/core/context.h"

void pdw_free_pattern_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwColorTables* t = &ctx->colors;
  pdw_free(ctx, t->patterns);
  t->patterns = NULL;
  t->pattern_capacity = 0;
  t->pattern_count = 0;
}

int pdw_init_pattern_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_free_pattern_table(ctx);
  PdwColorTables* t = &ctx->colors;
  t->patterns =
      (PdwPatternEntry*)pdw_alloc_array(ctx, PDW_COLOR_TABLE_CAPACITY, sizeof(PdwPatternEntry));
  if (!t->patterns) return 0;
  t->pattern_capacity = PDW_COLOR_TABLE_CAPACITY;
  for (int32_t i = 0; i < t->pattern_capacity; i++) t->patterns[i].number = -1;
  return 1;
}
