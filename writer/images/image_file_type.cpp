// The type of an image file from its first bytes: TIFF in either byte
// order, JPEG, GIF and PNG, as the images' opening calls name them.
#include <stdio.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

int32_t pdw_image_file_type(const char* file_name) {
  if (!file_name || !*file_name) return -1;
  // Neither a folder nor a FIFO is read (nor waited for).
  FILE* file = NULL;
  if (pdw_open_regular_file(NULL, file_name, "rb", &file) != PDW_FILE_OPENED) return -1;
  unsigned char head[10];
  size_t got = fread(head, 1, sizeof head, file);
  int failed = ferror(file);
  fclose(file);
  if (failed) return -1;
  const PdwImageFormat* format = pdw_image_format_of_head(head, got);
  return format ? format->type : 0;
}
