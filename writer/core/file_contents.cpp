// Input files read whole into memory.
#include "writer/core/context.h"

unsigned char* pdw_read_whole_file(PdwContext* ctx, FILE* file, size_t* size) {
  if (fseek(file, 0, SEEK_END) != 0) return NULL;
  long end = ftell(file);
  if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return NULL;
  unsigned char* data = (unsigned char*)pdw_alloc(ctx, (size_t)end);
  if (!data) return NULL;
  if (fread(data, 1, (size_t)end, file) != (size_t)end) {
    pdw_free(ctx, data);
    return NULL;
  }
  *size = (size_t)end;
  return data;
}
