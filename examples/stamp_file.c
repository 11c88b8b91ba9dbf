/* stamp_file OUT.pdf [IN.pdf [OPTION...]]: stamps text, images and lines on
 * pages of a PDF file through the writer's handle interface. IN.pdf is
 * copied to OUT.pdf (IN.pdf is never changed) and the stamps are appended
 * to OUT.pdf as an incremental update. Options, read in order; each stamp
 * takes the settings given before it:
 *   -text TEXT     a text stamp (macros: \p page, \c page count, \d date...)
 *   -image FILE    an image stamp (TIFF, JPEG, GIF, PNG)
 *   -line          a line stamp
 *   -pages WHICH   all (default), even, odd, last, N or N-M
 *   -at CODE|X,Y   position code 1..9 (top-left, top, top-right, right,
 *                  bottom-right, bottom, bottom-left, left, centre) or a
 *                  point from the page's top-left corner, y downward
 *   -box W,H       text or image box (0: fit); -size PT text size
 *   -offset DX,DY  moved on the displayed page; -rotate DEG
 *   -color RRGGBB  text and line colour; -font NAME; -center; -wrap
 *   -thick PT      line thickness; -percent W,H image scale or line length
 *   -beneath       stamps beneath the page's content; -above (default)
 *   -uri URI       a link on text and image stamps
 * Run with OUT.pdf alone it makes its own six-page input and image, and
 * stamps them: a footer on every page, a diagonal mark beneath the content
 * of the odd pages, an image on the even pages and a rule on the last. */
#ifdef __linux__
#define _GNU_SOURCE /* copy_file_range */
#include <errno.h>
#include <unistd.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "writer/pdw.h"

/* Settings for the stamps that follow. */
struct Settings {
  int x, y, width, height, size, dx, dy, rotation, layer, color, flags, thick;
  int width_percent, height_percent;
  const char* font;
  const char* uri;
};

/* A stamp option or a page selection; 1 when taken. */
static int add_text(int handle, const struct Settings* s, const char* text) {
  return pdw_add_text_stamp(handle, s->x, s->y, s->width, s->height, text, s->color, s->flags,
                            s->dx, s->dy, s->rotation, s->layer, 0, 0, s->font, s->size,
                            s->uri ? PDW_LINK_URI : PDW_LINK_NONE, s->uri, 0);
}

static int add_image(int handle, const struct Settings* s, const char* file) {
  return pdw_add_image_stamp(handle, s->x, s->y, s->width, s->height, file, s->dx, s->dy,
                             s->rotation, s->layer, s->width_percent, s->height_percent,
                             s->uri ? PDW_LINK_URI : PDW_LINK_NONE, s->uri, 0);
}

static int add_line(int handle, const struct Settings* s) {
  return pdw_add_line_stamp(handle, s->x, s->y, s->thick, s->color, s->dx, s->dy, s->rotation,
                            s->layer, s->width_percent, s->height_percent);
}

/* Sets the page selection from all, even, odd, last, N or N-M; 1 when
 * understood. */
static int select_pages(int handle, const char* which) {
  int first = 0, last = 0;
  char end;
  if (strcmp(which, "all") == 0) return pdw_set_page_selection(handle, 0, 0);
  if (strcmp(which, "even") == 0)
    return pdw_set_page_selection(handle, PDW_SELECT_EVEN, PDW_SELECT_EVEN);
  if (strcmp(which, "odd") == 0)
    return pdw_set_page_selection(handle, PDW_SELECT_ODD, PDW_SELECT_ODD);
  if (strcmp(which, "last") == 0)
    return pdw_set_page_selection(handle, PDW_SELECT_LAST, PDW_SELECT_LAST);
  if (sscanf(which, "%d-%d%c", &first, &last, &end) == 2 && first >= 1 && last >= first)
    return pdw_set_page_selection(handle, first, last - first + 1);
  if (sscanf(which, "%d%c", &first, &end) == 1 && first >= 1)
    return pdw_set_page_selection(handle, first, 1);
  return 0;
}

/* Reads "A,B" into two integers; 1 when it holds two. */
static int pair(const char* text, int* a, int* b) {
  char end;
  return sscanf(text, "%d,%d%c", a, b, &end) == 2;
}

/* Applies the options to an open handle; 0 when one is not understood or
 * a stamp is refused. */
static int apply_options(int handle, int argc, char** argv) {
  struct Settings s;
  memset(&s, 0, sizeof s);
  s.x = s.y = PDW_PLACE_BOTTOM;
  s.thick = 1;
  s.font = "Helvetica";
  for (int i = 0; i < argc; i++) {
    const char* o = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : NULL;
    int ok = 1, takes = 1, code;
    if (strcmp(o, "-line") == 0) {
      ok = add_line(handle, &s);
      takes = 0;
    } else if (strcmp(o, "-center") == 0) {
      s.flags |= PDW_STAMP_CENTER;
      takes = 0;
    } else if (strcmp(o, "-wrap") == 0) {
      s.flags |= PDW_STAMP_WRAP;
      takes = 0;
    } else if (strcmp(o, "-beneath") == 0 || strcmp(o, "-above") == 0) {
      s.layer = o[1] == 'b';
      takes = 0;
    } else if (!v) {
      ok = 0;
    } else if (strcmp(o, "-text") == 0) {
      ok = add_text(handle, &s, v);
    } else if (strcmp(o, "-image") == 0) {
      ok = add_image(handle, &s, v);
    } else if (strcmp(o, "-pages") == 0) {
      ok = select_pages(handle, v);
    } else if (strcmp(o, "-at") == 0) {
      if (pair(v, &s.x, &s.y)) {
      } else if (sscanf(v, "%d", &code) == 1 && code >= 1 && code <= 9) {
        s.x = s.y = -code;
      } else {
        ok = 0;
      }
    } else if (strcmp(o, "-box") == 0) {
      ok = pair(v, &s.width, &s.height);
    } else if (strcmp(o, "-offset") == 0) {
      ok = pair(v, &s.dx, &s.dy);
    } else if (strcmp(o, "-percent") == 0) {
      ok = pair(v, &s.width_percent, &s.height_percent);
    } else if (strcmp(o, "-size") == 0) {
      s.size = atoi(v);
    } else if (strcmp(o, "-rotate") == 0) {
      s.rotation = atoi(v);
    } else if (strcmp(o, "-thick") == 0) {
      s.thick = atoi(v);
    } else if (strcmp(o, "-color") == 0) {
      unsigned long rgb = strtoul(v, NULL, 16);
      s.color = (int)(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
    } else if (strcmp(o, "-font") == 0) {
      s.font = v;
    } else if (strcmp(o, "-uri") == 0) {
      s.uri = v;
    } else {
      ok = 0;
    }
    if (!ok) {
      fprintf(stderr, "stamp_file: %s%s%s not taken\n", o, v && takes ? " " : "",
              v && takes ? v : "");
      return 0;
    }
    i += takes;
  }
  return 1;
}

/* Copies the bytes of the stream in to the stream out (both just opened)
 * in the kernel, without passing them through this program: 1 when all
 * were copied, 0 on a failure, -1 when the kernel cannot copy between the
 * two (nothing was copied then). */
static int copy_in_kernel(FILE* in, FILE* out) {
#ifdef __linux__
  int first = 1;
  for (;;) {
    ssize_t n = copy_file_range(fileno(in), NULL, fileno(out), NULL, (size_t)1 << 30, 0);
    if (n == 0) return 1;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EBADF)
                 ? -1
                 : 0;
    first = 0;
  }
#else
  (void)in;
  (void)out;
  return -1;
#endif
}

/* Copies the rest of the stream in to the stream out through a buffer of
 * 1 MB; 1 when every byte was copied. */
static int copy_through_buffer(FILE* in, FILE* out) {
  size_t size = (size_t)1 << 20, got;
  char* buffer = (char*)malloc(size);
  int ok = buffer != NULL;
  while (ok && (got = fread(buffer, 1, size, in)) > 0) ok = fwrite(buffer, 1, got, out) == got;
  free(buffer);
  return ok && !ferror(in);
}

/* Copies the file from to the file to; 1 when the whole file was copied.
 * The two must not be one file. */
static int copy_file(const char* from, const char* to) {
  struct stat a, b;
  if (stat(from, &a) != 0) {
    fprintf(stderr, "stamp_file: cannot read %s\n", from);
    return 0;
  }
  if (stat(to, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    fprintf(stderr, "stamp_file: %s is the input itself\n", to);
    return 0;
  }
  FILE* in = fopen(from, "rb");
  FILE* out = in ? fopen(to, "wb") : NULL;
  int ok = in && out;
  int copied = ok ? copy_in_kernel(in, out) : 0;
  ok = ok && (copied < 0 ? copy_through_buffer(in, out) : copied == 1);
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = 0;
  if (!ok) fprintf(stderr, "stamp_file: cannot copy %s to %s\n", from, to);
  return ok;
}

/* The showcase's input: six letter pages of text, each with a grey panel. */
static int make_input(const char* path) {
  PdwContext* ctx = pdw_create_file(path, 14);
  if (!ctx) return 0;
  int font = pdw_find_font(ctx, "Times-Roman", "WinAnsi", 0);
  char line[64];
  for (int page = 1; page <= 6; page++) {
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_set_color(ctx, PDW_COLOR_KEY_FILL, PDW_SPACE_KEY_GRAY, 0.85f, 0, 0, 0);
    pdw_rect(ctx, 72, 300, 468, 300);
    pdw_fill_path(ctx);
    pdw_set_color(ctx, PDW_COLOR_KEY_FILL, PDW_SPACE_KEY_GRAY, 0, 0, 0, 0);
    pdw_set_font(ctx, font, 24);
    snprintf(line, sizeof line, "Chapter %d", page);
    pdw_show_text_at(ctx, line, 72, 700);
    pdw_set_font(ctx, font, 12);
    pdw_show_text_at(ctx, "The pages of this file were written first; the stamps came later.", 72,
                     670);
    pdw_end_page(ctx);
  }
  return pdw_finish_file(ctx) == 1;
}

/* Writes a 48 x 48 RGB TIFF (uncompressed) of colour bands. */
static int make_image(const char* path) {
  enum { kSide = 48, kData = 8 + 2 + 10 * 12 + 4 + 6 };
  unsigned char head[kData];
  unsigned char* p = head;
  static const unsigned short tags[10][4] = {
      /* tag, type (3 short, 4 long), count, value */
      {256, 3, 1, kSide}, {257, 3, 1, kSide}, {258, 3, 3, 0},     {259, 3, 1, 1}, {262, 3, 1, 2},
      {273, 4, 1, 0},     {277, 3, 1, 3},     {278, 3, 1, kSide}, {279, 4, 1, 0}, {284, 3, 1, 1}};
  memcpy(p, "II*\0\x08\0\0\0", 8);
  p += 8;
  *p++ = 10;
  *p++ = 0;
  for (int i = 0; i < 10; i++) {
    unsigned long value = tags[i][3];
    if (tags[i][0] == 258) value = kData - 6;
    if (tags[i][0] == 273) value = kData;
    if (tags[i][0] == 279) value = kSide * kSide * 3;
    unsigned char entry[12] = {(unsigned char)tags[i][0],
                               (unsigned char)(tags[i][0] >> 8),
                               (unsigned char)tags[i][1],
                               0,
                               (unsigned char)tags[i][2],
                               0,
                               0,
                               0,
                               (unsigned char)value,
                               (unsigned char)(value >> 8),
                               (unsigned char)(value >> 16),
                               (unsigned char)(value >> 24)};
    memcpy(p, entry, 12);
    p += 12;
  }
  memset(p, 0, 4); /* no further directory */
  p += 4;
  memcpy(p, "\x08\0\x08\0\x08\0", 6);
  FILE* out = fopen(path, "wb");
  if (!out) return 0;
  int ok = fwrite(head, 1, sizeof head, out) == sizeof head;
  for (int y = 0; ok && y < kSide; y++) {
    for (int x = 0; ok && x < kSide; x++) {
      unsigned char rgb[3] = {(unsigned char)(x * 5), (unsigned char)(y * 5),
                              (unsigned char)(y < kSide / 2 ? 200 : 40)};
      ok = fwrite(rgb, 1, 3, out) == 3;
    }
  }
  return fclose(out) == 0 && ok;
}

/* One handle: the options applied to path, then closed. 1 when every
 * stamp was drawn. */
static int stamp(const char* path, int argc, char** argv) {
  int handle = pdw_open_file_handle(path);
  if (handle <= 0) {
    fprintf(stderr, "stamp_file: cannot open %s (code %d)\n", path, handle);
    return 0;
  }
  int ok = apply_options(handle, argc, argv);
  if (!pdw_close_file_handle(handle)) {
    fprintf(stderr, "stamp_file: not every stamp could be drawn on %s\n", path);
    ok = 0;
  }
  return ok;
}

/* The showcase: its own input, then four updates of stamps. */
static int showcase(const char* out) {
  char image[4096];
  if (snprintf(image, sizeof image, "%s.tif", out) >= (int)sizeof image) return 0;
  if (!make_input(out) || !make_image(image)) {
    fprintf(stderr, "stamp_file: cannot write the showcase's input\n");
    return 0;
  }
  char* footer[] = {"-at", "6", "-size", "10", "-text", "Page \\p of \\c"};
  char* mark[] = {"-pages", "odd", "-beneath", "-at",    "9",     "-rotate", "45",
                  "-size",  "120", "-color",   "FF9999", "-text", "DRAFT"};
  char* picture[] = {"-pages", "even",     "-at",     "3",      "-offset",
                     "-20,20", "-percent", "200,200", "-image", image};
  char* rule[] = {"-pages", "last",   "-at",    "1",        "-offset", "0,50", "-thick",
                  "2",      "-color", "3366CC", "-percent", "80,0",    "-line"};
  int ok = stamp(out, 6, footer) && stamp(out, 13, mark) && stamp(out, 10, picture) &&
           stamp(out, 13, rule);
  remove(image);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: stamp_file OUT.pdf [IN.pdf [OPTION...]]\n");
    return 2;
  }
  if (argc == 2) return showcase(argv[1]) ? 0 : 1;
  if (!copy_file(argv[2], argv[1])) return 1;
  return stamp(argv[1], argc - 3, argv + 3) ? 0 : 1;
}
