/* cairo_text_pages OUT.pdf PAGES [FAMILY]: the text benchmark's document
 * written with cairo's PDF surface: PAGES letter pages of 60 numbered lines
 * of 10 pt "Helvetica" or FAMILY (the face fontconfig gives for that name,
 * embedded as a subset), 10 points apart, content deflated. Built by
 * scripts/bench only. */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  long pages = strtol(argv[2], NULL, 10);
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, argc == 4 ? argv[3] : "Helvetica", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  char line[128];
  for (long page = 1; page <= pages; page++) {
    for (int i = 0; i < 60; i++) {
      snprintf(line, sizeof line,
               "Page %ld, line %d: the quick brown fox jumps over the lazy dog; %ld sphinxes of "
               "black quartz.",
               page, i + 1, page * 60 + i);
      cairo_move_to(cr, 56, 792 - (740 - 10 * i));
      cairo_show_text(cr, line);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  int ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}
