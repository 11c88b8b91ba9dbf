// The image formats: one row each, walked by the open (keywords), the
// document start (readers) and the type sniffing (signatures).
#include <string.h>

#include "writer/core/context.h"

namespace {

int is_tiff(const unsigned char* head, size_t got) {
  return got >= 2 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'));
}

int is_jpeg(const unsigned char* head, size_t got) {
  return got >= 2 && head[0] == 0xff && head[1] == 0xd8;
}

int is_gif(const unsigned char* head, size_t got) {
  return got >= 3 && memcmp(head, "GIF", 3) == 0;
}

int is_png(const unsigned char* head, size_t got) {
  return got >= 4 && memcmp(head, "\x89PNG", 4) == 0;
}

// In type-code order (PDW_IMAGE_TYPE_* - 1); keywords and signatures are
// disjoint, so the order decides nothing else.
const PdwImageFormat kFormats[PDW_IMAGE_TYPES] = {
    {PDW_IMAGE_TYPE_TIFF, "tiff", is_tiff, pdw_load_tiff_image},
    {PDW_IMAGE_TYPE_JPEG, "jpeg", is_jpeg, pdw_load_jpeg_image},
    {PDW_IMAGE_TYPE_GIF, "gif", is_gif, pdw_load_gif_image},
    {PDW_IMAGE_TYPE_PNG, "png", is_png, pdw_load_png_image},
};

}  // namespace

const PdwImageFormat* pdw_image_format_of_type(int32_t type) {
  return type >= 1 && type <= PDW_IMAGE_TYPES ? &kFormats[type - 1] : NULL;
}

const PdwImageFormat* pdw_image_format_of_keyword(const char* keyword) {
  for (const PdwImageFormat& format : kFormats)
    if (pdw_strcmpi(keyword, format.keyword) == 0) return &format;
  return NULL;
}

const PdwImageFormat* pdw_image_format_of_head(const unsigned char* head, size_t got) {
  for (const PdwImageFormat& format : kFormats)
    if (format.signature(head, got)) return &format;
  return NULL;
}
