// The type of an image file from its first bytes: TIFF in either byte
// order, JPEG, GIF and PNG, as the images' opening calls name them.
#include <stdio.h>
#include <string.h>

#include "writer/core/context.h"

// The type code of an image whose file begins with the got bytes at head.
static int32_t pdw_image_type_of(const unsigned char* head, size_t got) {
  if (got >= 2 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')))
    return PDW_IMAGE_TYPE_TIFF;
  if (got >= 2 && head[0] == 0xff && head[1] == 0xd8) return PDW_IMAGE_TYPE_JPEG;
  if (got >= 3 && memcmp(head, "GIF", 3) == 0) return PDW_IMAGE_TYPE_GIF;
  if (got >= 4 && memcmp(head, "\x89PNG", 4) == 0) return PDW_IMAGE_TYPE_PNG;
  return 0;
}

int32_t pdw_image_file_type(const char* file_name) {
  if (!file_name || !*file_name) return -1;
  FILE* file = fopen(file_name, "rb");
  if (!file) return -1;
  unsigned char head[10];
  size_t got = fread(head, 1, sizeof head, file);
  int failed = ferror(file);
  fclose(file);
  if (failed) return -1;
  return pdw_image_type_of(head, got);
}
