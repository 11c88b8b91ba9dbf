/* image_page OUT.pdf TYPE IMAGE [PAGE]: uses the writer from C, as a
 * program of its own, for the tests. OUT.pdf is a new document of one page
 * that shows the image file IMAGE of the type keyword TYPE ("tiff", ...;
 * of a multi-page TIFF its page PAGE, from 1, when given) at one unit a
 * pixel, or a blank letter-size page when the image cannot be opened. The
 * writer's reports go to standard error, one a line ("code text"). Exit 0
 * when the image was opened and the document written, 1 when a call failed
 * and the writer reported why, 2 when one failed without a report, 3 for
 * wrong arguments. */
#include <stdio.h>
#include <stdlib.h>

#include "writer/pdw.h"

/* Reports so far. */
static int reports = 0;

static void note_report(PdwContext* ctx, int code, const char* format) {
  (void)ctx;
  reports++;
  fprintf(stderr, "%d %s\n", code, format ? format : "");
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: image_page OUT.pdf TYPE IMAGE [PAGE]\n");
    return 3;
  }
  pdw_error_observer = note_report;
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) return reports > 0 ? 1 : 2;
  const char* options = argc == 5 ? PDW_IMAGE_OPTION_PAGE : "";
  int32_t page = argc == 5 ? (int32_t)atoi(argv[4]) : 0;
  int32_t image = pdw_open_image(ctx, argv[2], argv[3], options, page);
  int ok = image >= 0;
  float width = ok ? pdw_get_image_size(ctx, 1, image) : 612;
  float height = ok ? pdw_get_image_size(ctx, 2, image) : 792;
  pdw_begin_page(ctx, width, height, 0);
  if (ok) pdw_place_image(ctx, image, 0, 0, 1);
  pdw_end_page(ctx);
  if (!pdw_finish_file(ctx)) ok = 0;
  if (ok) return 0;
  return reports > 0 ? 1 : 2;
}
