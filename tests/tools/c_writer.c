/* c_writer NEW.pdf OLD.pdf FACE: uses the writer from C, as a program of
 * its own, through the calls that reach the platform layer and the C++
 * standard library, for the tests. NEW.pdf is a new one-page document with
 * a UTF-16 title (Caf\u00e9 title) showing, in Helvetica in the system code
 * page (SHEAF_CODEPAGE, else WINDOWS-1252), "Title: " and the title
 * through the stamp macros, and "Installed face" in the installed face
 * FACE; a face that no source has is looked for too, which reads the
 * resource configuration (beside the program, else the installed one) and
 * finds nothing. OLD.pdf, an existing file, is stamped through the handle
 * interface with "Stamp \p of \c: \T" in the face FACE. The writer's
 * reports go to standard error, one a line. Exit 0 when every call that
 * should succeed did, 1 when one failed and memory that could not be had
 * was reported (code 1), 2 when one failed without such a report, 3 for
 * wrong arguments. The program holds descriptors open up to 10 (on
 * /dev/null) before it begins, as a program that holds other files open,
 * so that the writer's descriptors have two digits. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include "writer/pdw.h"

/* Reports of code 1 (memory that cannot be had) so far. */
static int memory_reports = 0;

static void note_report(PdwContext* ctx, int code, const char* format) {
  (void)ctx;
  if (code == PDW_ERR_RESOURCE) memory_reports++;
  fprintf(stderr, "%d %s\n", code, format ? format : "");
}

/* "Caf\u00e9 title" in UTF-16BE, without a byte-order mark. */
static const unsigned char kTitle[] = {0, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ',
                                       0, 't', 0, 'i', 0, 't', 0, 'l',  0, 'e'};

/* The new document. Result 1 when every call succeeded. */
static int new_document(const char* path, const char* code_page, const char* face) {
  PdwContext* ctx = pdw_create_file(path, 14);
  if (!ctx) return 0;
  int ok = pdw_set_info(ctx, PDW_INFO_TITLE, kTitle, sizeof kTitle, 1);
  pdw_begin_page(ctx, 612, 792, 0);
  int font = pdw_find_font(ctx, "Helvetica", code_page, 0);
  size_t length = 0;
  char* title = pdw_expand_stamp_macros(ctx, "Title: \\T", &length);
  ok = ok && font >= 0 && title && pdw_set_font(ctx, font, 14) &&
       pdw_show_text_at_n(ctx, title, length, 72, 700);
  pdw_free(ctx, title);
  int installed = pdw_load_system_font(ctx, face, 0);
  ok = ok && installed >= 0 && pdw_set_font(ctx, installed, 14) &&
       pdw_show_text_at(ctx, "Installed face", 72, 650);
  pdw_find_font(ctx, "No Such Face", code_page, 0);
  pdw_end_page(ctx);
  if (!pdw_finish_file(ctx)) ok = 0;
  return ok;
}

/* The stamp on the existing file. Result 1 when it was drawn and the
 * update written. */
static int stamp_existing(const char* path, const char* face) {
  int handle = pdw_open_file_handle(path);
  if (handle < 1) return 0;
  int ok =
      pdw_add_text_stamp(handle, PDW_PLACE_BOTTOM, PDW_PLACE_BOTTOM, 0, 0, "Stamp \\p of \\c: \\T",
                         0, PDW_STAMP_CENTER, 0, 0, 0, 0, 0, 0, face, 12, PDW_LINK_NONE, NULL, 0);
  if (!pdw_close_file_handle(handle)) ok = 0;
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: c_writer NEW.pdf OLD.pdf FACE\n");
    return 3;
  }
  int held = 0;
  while (held >= 0 && held < 10) held = open("/dev/null", O_RDONLY);
  pdw_error_observer = note_report;
  const char* code_page = getenv("SHEAF_CODEPAGE");
  if (!code_page || !*code_page) code_page = "WINDOWS-1252";
  int ok = new_document(argv[1], code_page, argv[3]);
  if (!stamp_existing(argv[2], argv[3])) ok = 0;
  if (ok) return 0;
  return memory_reports > 0 ? 1 : 2;
}
