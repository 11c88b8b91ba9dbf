// The open page's annotation list and the border style that links take
// when they are added.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

void pdw_reset_border_style(PdwContext* ctx) {
  PdwBorderStyle* border = &ctx->annotations.border;
  // Zeroing first makes the color black, so these values form the default border for which links
  // write no border entries.
  memset(border, 0, sizeof *border);
  border->style = PDW_BORDER_STYLE_SOLID;
  border->width = 1;
  border->dash_on = 3;
  border->dash_off = 3;
}

int pdw_reset_annotations(PdwContext* ctx) {
  // The list is freed before the style is reset; the result is always 1.
  pdw_free_annotation_list(ctx);
  pdw_reset_border_style(ctx);
  return 1;
}

void pdw_append_annotation(PdwContext* ctx, PdwAnnotation* record) {
  PdwAnnotationState* state = &ctx->annotations;
  // The style is copied by value, so later style changes leave links already added as they are.
  record->border = state->border;
  record->next = NULL;
  if (state->tail)
    state->tail->next = record;
  else
    state->head = record;
  state->tail = record;
}

void pdw_free_annotation_list(PdwContext* ctx) {
  PdwAnnotation* record = ctx->annotations.head;
  while (record) {
    PdwAnnotation* next = record->next;
    pdw_free(ctx, record->target);
    pdw_free(ctx, record);
    record = next;
  }
  // Nulling both ends lets the next append start a new list at head.
  ctx->annotations.head = NULL;
  ctx->annotations.tail = NULL;
}

void pdw_free_page_annots(PdwContext* ctx) {
  if (pdw_context_valid(ctx)) pdw_free_annotation_list(ctx);
}

int pdw_set_border_style(PdwContext* ctx, const char* style, float width) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE | PDW_SCOPE_PATH,
                  "pdw_set_border_style");
  PdwBorderStyle* border = &ctx->annotations.border;
  int ok = 1;
  // A null style counts as solid.
  if (!style || strcmp(style, PDW_BORDER_KEY_SOLID) == 0) {
    border->style = PDW_BORDER_STYLE_SOLID;
  } else if (strcmp(style, PDW_BORDER_KEY_DASHED) == 0) {
    border->style = PDW_BORDER_STYLE_DASHED;
  } else {
    // The old style stays; the width is still checked and set.
    pdw_signal_error(ctx, PDW_ERR_RANGE, "border style %s", style);
    ok = 0;
  }
  // A negative width is no border width: the old one stays.
  if (!(width >= 0)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "border width below 0");
    return 0;
  }
  border->width = width;
  return ok;
}
