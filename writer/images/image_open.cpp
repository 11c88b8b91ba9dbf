// Opening and closing images: the type keyword picks the format reader,
// which fills a free entry of the image table and writes its objects.
#include <stdarg.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The first free entry, the table doubled when every entry is in use.
// Result its index, or -1.
int32_t free_image_entry(PdwContext* ctx) {
  PdwImageTables* t = &ctx->images;
  for (int32_t i = 0; i < t->capacity; i++)
    if (!t->entries[i].in_use) return i;
  int32_t first_new = t->capacity;
  return pdw_grow_image_table(ctx) ? first_new : -1;
}

// Why a reader gave no image when it did not say so itself: the file
// cannot be opened, it begins as no image of the type asked for, or it
// begins as one that the reader could not read all the same.
void report_unread_file(PdwContext* ctx, const PdwImageFormat* format, const char* file_name) {
  int32_t type = pdw_image_file_type(file_name);
  const PdwImageFormat* found = pdw_image_format_of_type(type);
  if (type < 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open image %s", file_name);
  } else if (!found) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image %s is of no known type", file_name);
  } else if (found != format) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image %s is %s, not %s", file_name, found->keyword,
                     format->keyword);
  } else {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image %s is a %s file that cannot be read", file_name,
                     format->keyword);
  }
}

// Opens an image and writes its objects. Outside a document nothing can be
// opened; inside a path the objects would land in the page's content, so
// the open is refused there as well.
int32_t open_image_checked(PdwContext* ctx, const char* type, const char* file_name,
                           const char* options, int32_t page) {
  int32_t scope = pdw_current_scope(ctx);
  if (scope != PDW_SCOPE_DOCUMENT && scope != PDW_SCOPE_PAGE) {
    pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_open_image");
    return -1;
  }
  if (!type || !*type) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no image type given for %s", file_name);
    return -1;
  }
  if (!file_name || !*file_name) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no file name given for a %s image", type);
    return -1;
  }
  if (!ctx->images.entries) return -1;
  if (ctx->version < 13 && options && strcmp(options, PDW_IMAGE_OPTION_MASKED) == 0)
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s needs PDF 1.3", options);
  const PdwImageFormat* format = pdw_image_format_of_keyword(type);
  if (!format) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%s %s", type, file_name);
    return -1;
  }
  PdwImageReader reader = ctx->images.readers[format->type - 1];
  if (!reader) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "no reader for %s images: %s", type, file_name);
    return -1;
  }
  int32_t index = free_image_entry(ctx);
  if (index < 0) return -1;
  uint32_t mark = pdw_memory_mark(ctx);
  int32_t result = reader(ctx, index, file_name, options, page);
  PdwImageEntry* entry = &ctx->images.entries[index];
  if (result != index || !entry->in_use) {
    int reported = entry->reported;
    pdw_release_image_entry(ctx, index);
    if (!reported && !pdw_report_refused_memory(ctx, mark, "no memory for image %s", file_name))
      report_unread_file(ctx, format, file_name);
    return -1;
  }
  return index;
}

// The format of a type code given to the open calls; an unknown code is
// reported.
const PdwImageFormat* format_of_code(PdwContext* ctx, int32_t type, const char* file_name) {
  const PdwImageFormat* format = pdw_image_format_of_type(type);
  if (!format)
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "image type code %d is not known: %s", type, file_name);
  return format;
}

}  // namespace

int32_t pdw_open_image(PdwContext* ctx, const char* type, const char* file_name,
                       const char* options, int32_t page) {
  if (!pdw_context_valid(ctx)) return -1;
  int32_t index = open_image_checked(ctx, type, file_name, options, page);
  // The flag serves one open, whatever became of it.
  ctx->images.mask_next_image = 0;
  return index;
}

int32_t pdw_open_image_file(PdwContext* ctx, int32_t type, const char* file_name) {
  if (!pdw_context_valid(ctx)) return -1;
  const char* options = ctx->images.mask_next_image ? PDW_IMAGE_OPTION_MASKED : "";
  ctx->images.mask_next_image = 0;
  const PdwImageFormat* format = format_of_code(ctx, type, file_name);
  if (!format) return -1;
  return pdw_open_image(ctx, format->keyword, file_name, options, 0);
}

int32_t pdw_open_image_page(PdwContext* ctx, int32_t type, const char* file_name, int32_t page) {
  if (!pdw_context_valid(ctx)) return -1;
  const PdwImageFormat* format = format_of_code(ctx, type, file_name);
  if (!format) return -1;
  if (type == PDW_IMAGE_TYPE_TIFF)
    return pdw_open_image(ctx, format->keyword, file_name, PDW_IMAGE_OPTION_PAGE, page);
  return pdw_open_image(ctx, format->keyword, file_name, "", 0);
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

namespace {

// Writes the data handed over: one XObject, or one a band, each band
// holding its own strip.
int write_prepared(PdwContext* ctx, int32_t index, const PdwImageData* data) {
  PdwImageEntry* e = &ctx->images.entries[index];
  if (!data->band_starts) {
    pdw_memory_source_init(&e->source, data->bytes + data->start, data->size);
    return pdw_write_image_object(ctx, index, 1);
  }
  float height = e->height;
  int ok = 1;
  for (int32_t band = 0; ok && band < e->band_count; band++) {
    int64_t done = (int64_t)band * e->band_rows;
    int64_t rows = (int64_t)height - done < e->band_rows ? (int64_t)height - done : e->band_rows;
    e->height = (float)rows;
    const unsigned char* strip = data->bytes + data->band_starts[band];
    pdw_memory_source_init(&e->source, strip,
                           data->band_starts[band + 1] - data->band_starts[band]);
    ok = pdw_write_image_object(ctx, index, band == 0);
  }
  e->height = height;
  return ok;
}

}  // namespace

int32_t pdw_load_image(PdwContext* ctx, int32_t index, const char* file_name, const char* options,
                       int32_t page, PdwImagePrepare prepare) {
  PdwImageEntry* e = &ctx->images.entries[index];
  e->mask_image = -1;
  e->file_name = pdw_strdup_bytes(ctx, file_name);
  PdwImageData data;
  memset(&data, 0, sizeof data);
  int ok = e->file_name && prepare(ctx, e, file_name, options, page, &data);
  if (ok) {
    e->in_use = 1;
    ok = write_prepared(ctx, index, &data);
    // The image objects' writer reports its own failures.
    if (!ok) e->reported = 1;
  }
  pdw_free(ctx, data.bytes);
  pdw_free(ctx, data.band_starts);
  memset(&e->source, 0, sizeof e->source);
  return ok ? index : -1;
}

int pdw_image_refuse(PdwContext* ctx, PdwImageEntry* entry, int code, const char* format, ...) {
  entry->reported = 1;
  va_list args;
  va_start(args, format);
  pdw_signal_error_v(ctx, code, format, args);
  va_end(args);
  return 0;
}

int pdw_image_open_fd(PdwContext* ctx, PdwImageEntry* entry, const char* file_name) {
  int fd = -1;
  if (pdw_open_regular_fd(ctx, file_name, &fd) == PDW_FILE_NOT_REGULAR) entry->reported = 1;
  return fd;
}

FILE* pdw_image_open_file(PdwContext* ctx, PdwImageEntry* entry, const char* file_name) {
  FILE* file = NULL;
  if (pdw_open_regular_file(ctx, file_name, "rb", &file) == PDW_FILE_NOT_REGULAR)
    entry->reported = 1;
  return file;
}

unsigned char* pdw_image_read_file(PdwContext* ctx, PdwImageEntry* entry, const char* file_name,
                                   size_t* size) {
  FILE* file = pdw_image_open_file(ctx, entry, file_name);
  if (!file) return NULL;
  unsigned char* data = NULL;
  int read = pdw_read_whole_file(ctx, file, file_name, &data, size);
  fclose(file);
  if (read == PDW_READ_NO_MEMORY)
    entry->reported = 1;
  else if (read != PDW_READ_DONE)
    pdw_image_refuse(ctx, entry, PDW_ERR_IO, "image %s cannot be read", file_name);
  return data;
}
