/* haru_text_pages OUT.pdf PAGES: the text benchmark's document written with
 * libharu: PAGES letter pages of 60 numbered lines of 10 pt Helvetica,
 * 10 points apart, content deflated. Built by scripts/bench only. */
#include <hpdf.h>
#include <stdio.h>
#include <stdlib.h>

static void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  (void)data;
  fprintf(stderr, "libharu error %04X, %u\n", (unsigned)error, (unsigned)detail);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long pages = strtol(argv[2], NULL, 10);
  HPDF_Doc pdf = HPDF_New(on_error, NULL);
  if (!pdf) return 1;
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  char line[128];
  for (long page = 1; page <= pages; page++) {
    HPDF_Page p = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(p, 612);
    HPDF_Page_SetHeight(p, 792);
    HPDF_Page_BeginText(p);
    HPDF_Page_SetFontAndSize(p, font, 10);
    for (int i = 0; i < 60; i++) {
      snprintf(line, sizeof line,
               "Page %ld, line %d: the quick brown fox jumps over the lazy dog; %ld sphinxes of "
               "black quartz.",
               page, i + 1, page * 60 + i);
      HPDF_Page_TextOut(p, 56, (HPDF_REAL)(740 - 10 * i), line);
    }
    HPDF_Page_EndText(p);
  }
  int ok = HPDF_SaveToFile(pdf, argv[1]) == HPDF_OK;
  HPDF_Free(pdf);
  return ok ? 0 : 1;
}
