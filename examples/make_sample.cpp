// make_sample OUT.pdf NPAGES "Label": writes an N-page document with a line
// of drawn content on every page.
#include <stdio.h>
#include <stdlib.h>

#include "writer/pdw.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_sample OUT.pdf NPAGES [LABEL]\n");
    return 2;
  }
  char* end = NULL;
  long pages = strtol(argv[2], &end, 10);
  if (end == argv[2] || *end || pages < 1 || pages > 1000000) {
    fprintf(stderr, "make_sample: bad page count %s\n", argv[2]);
    return 2;
  }
  const char* label = argc > 3 ? argv[3] : "Sample";
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "make_sample: cannot create %s\n", argv[1]);
    return 1;
  }
  (void)label;
  for (long i = 1; i <= pages; i++) {
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_printf(ctx, "0.2 0.3 0.8 rg 72 %d %d 24 re f\n", 700, 100 + (int)(i % 40) * 10);
    pdw_end_page(ctx);
  }
  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "make_sample: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
