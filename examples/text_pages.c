/* text_pages OUT.pdf [PAGES [FONT]]: a document of PAGES letter pages (20
 * by default), each with 60 numbered lines of 10 pt Helvetica set solid
 * (each line continues the one before, one leading of 10 points down);
 * content streams are deflated. With FONT, a TrueType font that the
 * resource configuration lists, the lines are in that font, embedded as a
 * subset (Identity-H). Written through the writer's public C interface
 * alone. scripts/bench times it with 1000 pages, and with 100 pages in
 * DejaVu Sans. */
#include <stdio.h>
#include <stdlib.h>

#include "writer/pdw.h"

#define LINES_PER_PAGE 60

/* Writes the document; returns 0 when the whole file was written. */
int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: text_pages OUT.pdf [PAGES [FONT]]\n");
    return 2;
  }
  long pages = argc >= 3 ? strtol(argv[2], NULL, 10) : 20;
  if (pages < 1 || pages > 1000000) {
    fprintf(stderr, "text_pages: PAGES must be 1 to 1000000\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "text_pages: cannot create %s\n", argv[1]);
    return 1;
  }
  int font = argc == 4 ? pdw_find_font(ctx, argv[3], "Identity-H", 1)
                       : pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  if (font < 0) {
    fprintf(stderr, "text_pages: font %s not found\n", argc == 4 ? argv[3] : "Helvetica");
    return 1;
  }
  char line[128];
  for (long page = 1; page <= pages; page++) {
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_set_font(ctx, font, 10);
    pdw_set_text_position(ctx, 56, 740);
    for (int i = 0; i < LINES_PER_PAGE; i++) {
      snprintf(line, sizeof line,
               "Page %ld, line %d: the quick brown fox jumps over the lazy dog; %ld sphinxes of "
               "black quartz.",
               page, i + 1, page * LINES_PER_PAGE + i);
      if (i == 0)
        pdw_show_text(ctx, line);
      else
        pdw_continue_text(ctx, line);
    }
    pdw_end_page(ctx);
  }
  return pdw_finish_file(ctx) == 1 ? 0 : 1;
}
