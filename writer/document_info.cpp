// The document information dictionary.
#include <string.h>

#include "pdw.h"

static const char kDefaultProducer[] = "sheaf pdw";

// Writes one entry (nothing for a null value) and feeds the value with its
// terminator into the identifier digest.
static void pdw_write_info_value(PdwContext* ctx, const char* key, const char* value) {
  if (!value) return;
  pdw_write_string(ctx, key);
  pdw_write_text_string(ctx, value);
  pdw_write_char(ctx, ' ');
  pdw_id_digest_feed(ctx, value, pdw_text_size(value));
}

void pdw_write_info(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  int32_t number = pdw_begin_object(ctx, ctx->catalog.info_number);
  if (!number) return;
  ctx->catalog.info_number = number;
  pdw_write_string(ctx, " <<");
  pdw_write_info_value(ctx, "/Title ", ctx->info.title);
  pdw_write_info_value(ctx, "/Producer ", ctx->info.producer ? ctx->info.producer : kDefaultProducer);
  pdw_write_string(ctx, ">> endobj ");
}

void pdw_clear_document_info(PdwContext* ctx) {
  memset(&ctx->info, 0, sizeof ctx->info);
}

void pdw_free_document_info(PdwContext* ctx) {
  pdw_free(ctx, ctx->info.title);
  pdw_free(ctx, ctx->info.producer);
  memset(&ctx->info, 0, sizeof ctx->info);
}
