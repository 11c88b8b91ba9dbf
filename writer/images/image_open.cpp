// Opening and closing images: the type keyword picks the format reader,
// which fills a free entry of the image table and writes its objects.
#include <string.h>

#include "writer/core/context.h"

// Type keywords by type code (PDW_IMAGE_TYPE_* - 1), compared case-insensitively.
static const char* const kTypeKeywords[PDW_IMAGE_TYPES] = {"tiff", "jpeg", "gif", "png"};
// The order in which the keywords are tried.
static const int32_t kTypeOrder[PDW_IMAGE_TYPES] = {PDW_IMAGE_TYPE_PNG, PDW_IMAGE_TYPE_GIF,
                                                    PDW_IMAGE_TYPE_TIFF, PDW_IMAGE_TYPE_JPEG};

// The first free entry, the table doubled when every entry is in use.
// Result its index, or -1.
static int32_t pdw_free_image_entry(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  for (int32_t i = 0; i < t->capacity; i++)
    if (!t->entries[i].in_use) return i;
  int32_t first_new = t->capacity;
  return pdw_grow_image_table(ctx) ? first_new : -1;
}

// The type code of a type keyword, or 0.
static int32_t pdw_image_type_code(const char* keyword) {
  for (int32_t code : kTypeOrder)
    if (pdw_strcmpi(keyword, kTypeKeywords[code - 1]) == 0) return code;
  return 0;
}

// Opens an image and writes its objects. Outside a document nothing can be
// opened; inside a path the objects would land in the page's content, so
// the open is refused there as well.
static int32_t pdw_open_image_checked(PdwContext* ctx, const char* type, const char* file_name,
                                      const char* options, int32_t page) {
  int32_t scope = pdw_current_scope(ctx);
  if (scope != PDW_SCOPE_DOCUMENT && scope != PDW_SCOPE_PAGE) {
    pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_open_image");
    return -1;
  }
  if (!ctx->images.entries || !type || !*type || !file_name || !*file_name) return -1;
  if (ctx->version < 13 && options && strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0)
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s needs PDF 1.3", options);
  int32_t code = pdw_image_type_code(type);
  if (!code) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %s", type, file_name);
    return -1;
  }
  PdwImageReader reader = ctx->images.readers[code - 1];
  if (!reader) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "no reader for %s images: %s", type, file_name);
    return -1;
  }
  int32_t index = pdw_free_image_entry(ctx);
  if (index < 0) return -1;
  int32_t result = reader(ctx, index, file_name, options, page);
  PdwImageEntry* entry = &ctx->images.entries[index];
  if (result != index || !entry->in_use) {
    pdw_release_image_entry(ctx, index);
    return -1;
  }
  return index;
}

int32_t pdw_open_image(PdwContext* ctx, const char* type, const char* file_name,
                       const char* options, int32_t page) {
  if (!pdw_context_valid(ctx)) return -1;
  int32_t index = pdw_open_image_checked(ctx, type, file_name, options, page);
  // The flag serves one open, whatever became of it.
  ctx->images.mask_next_image = 0;
  return index;
}

int32_t pdw_open_image_file(PdwContext* ctx, int32_t type, const char* file_name) {
  if (!pdw_context_valid(ctx)) return -1;
  const char* options = ctx->images.mask_next_image ? PDW_IMAGE_OPTION_MASKED : "";
  ctx->images.mask_next_image = 0;
  if (type < 1 || type > PDW_IMAGE_TYPES) return -1;
  return pdw_open_image(ctx, kTypeKeywords[type - 1], file_name, options, 0);
}

int32_t pdw_open_image_page(PdwContext* ctx, int32_t type, const char* file_name, int32_t page) {
  if (!pdw_context_valid(ctx) || type < 1 || type > PDW_IMAGE_TYPES) return -1;
  if (type == PDW_IMAGE_TYPE_TIFF)
    return pdw_open_image(ctx, kTypeKeywords[type - 1], file_name, PDW_IMAGE_OPTION_PAGE, page);
  return pdw_open_image(ctx, kTypeKeywords[type - 1], file_name, "", 0);
}

void pdw_close_image(PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx)) return;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_close_image");
  if (!pdw_image_in_use(ctx, index)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%d", index);
    return;
  }
  pdw_release_image_entry(ctx, index);
}
