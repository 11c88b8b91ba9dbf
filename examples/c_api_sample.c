/* c_api_sample OUT.pdf: a two-page document with a title and a bookmark per
 * page, written through the writer's public C interface alone (writer/pdw.h,
 * compiled here as C). */
#include <stdio.h>

#include "writer/pdw.h"

/* Writes the document; returns 0 when the whole file was written. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_api_sample OUT.pdf\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "c_api_sample: cannot create %s\n", argv[1]);
    return 1;
  }
  pdw_set_info_text(ctx, PDW_INFO_TITLE, "Written through the C interface");
  for (int page = 1; page <= 2; page++) {
    pdw_begin_page(ctx, 300, 200, 0);
    pdw_printf(ctx, "0.2 0.4 0.8 rg 20 %d 260 40 re f\n", 40 * page);
    char title[32];
    snprintf(title, sizeof title, "Page %d", page);
    pdw_add_bookmark(ctx, title, 0, 1);
    pdw_end_page(ctx);
  }
  return pdw_finish_file(ctx) == 1 ? 0 : 1;
}
