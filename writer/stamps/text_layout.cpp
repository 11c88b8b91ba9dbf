// Breaking a stamp's text into lines that fit its box or the page, and
// padding lines with blanks for centred and right-aligned text. Every line
// is measured as it grows, in the font and size it is shown with.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The state of one layout: the text, the lines so far and the work buffer
// that holds the line being measured.
struct Layout {
  PdwContext* ctx;
  int32_t font;
  int32_t size;
  const char* text;
  size_t length;
  PdwTextLines* lines;
  PdwText work;
};

// Width of the NUL-terminated text in whole points, rounded up: a line
// whose whole width stays within a box or the page does so to the last
// fraction of a point.
int32_t whole_width(Layout* l, const char* text) {
  float w = pdw_string_width(l->ctx, text, l->font, (float)l->size);
  if (!(w > 0)) return 0;
  if (w > 1e9f) return 1000000000;
  return pdw_whole_points_up(w);
}

// Width of text[from .. to) in whole points.
int32_t span_width(Layout* l, size_t from, size_t to) {
  pdw_text_clear(&l->work);
  if (!pdw_text_append(l->ctx, &l->work, l->text + from, to - from)) return -1;
  return whole_width(l, l->work.data);
}

// Stores text[from .. to) as the next line. Result 1, or 0 when memory runs
// out.
int store_line(Layout* l, size_t from, size_t to) {
  PdwTextLines* lines = l->lines;
  if (lines->count >= PDW_TEXT_LINES_MAX) return 1;
  char* line = (char*)pdw_alloc(l->ctx, to - from + 2);
  if (!line) return 0;
  memcpy(line, l->text + from, to - from);
  line[to - from] = 0;
  int32_t width = span_width(l, from, to);
  if (width < 0) {
    pdw_free(l->ctx, line);
    return 0;
  }
  lines->lines[lines->count] = line;
  lines->widths[lines->count] = width;
  lines->count++;
  if (width > lines->max_width) lines->max_width = width;
  return 1;
}

// The position of the last blank in text(from .. to], or 0 when there is
// none (a blank at from itself does not count).
size_t last_blank(const Layout* l, size_t from, size_t to) {
  for (size_t p = to; p > from; p--)
    if (l->text[p] == ' ') return p;
  return 0;
}

}  // namespace

int pdw_layout_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width,
                          int32_t box_height, int wrap, const char* text, size_t length,
                          PdwTextLines* lines) {
  memset(lines, 0, sizeof *lines);
  if (!text || size <= 0) return 1;
  Layout l = {ctx, font, size, text, length, lines, {}};
  pdw_text_init(&l.work);
  int32_t limit = box_height > 0 ? box_height / size : 0;
  int32_t page_limit = ctx->page_defaults.width_pt - 2;
  int ok = 1;
  size_t cursor = 0;
  while (ok && cursor < length && lines->count < PDW_TEXT_LINES_MAX) {
    size_t start = cursor, i = cursor;
    int box_break = 0;  // the line ended at a line feed or the box edge
    for (;; i++) {
      if (i >= length) {
        if (i > start) ok = store_line(&l, start, i);
        cursor = length;
        break;
      }
      if (text[i] == '\n') {
        ok = store_line(&l, start, i);
        cursor = i + 1;
        box_break = 1;
        break;
      }
      int32_t w = span_width(&l, start, i + 1);
      if (w < 0) {
        ok = 0;
        break;
      }
      int at_box = box_width > 0 && w > box_width;
      if (!at_box && w <= page_limit) continue;
      // The line overflows with text[i]. A first character that does not
      // fit alone still makes a line, so that the layout moves on.
      size_t end = i > start ? i : i + 1;
      size_t blank = wrap ? last_blank(&l, start, i) : 0;
      if (blank) {
        ok = store_line(&l, start, blank);
        // At the box edge the next line begins with the blank; at the page
        // edge the blank is dropped.
        cursor = at_box ? blank : blank + 1;
      } else {
        // A word wider than the line is cut where it stops fitting and goes
        // on in the next line.
        ok = store_line(&l, start, end);
        cursor = end;
      }
      if (!at_box) {
        while (cursor < length && text[cursor] == ' ') cursor++;
      }
      box_break = at_box;
      break;
    }
    if (box_break && box_height > 0 && lines->count >= limit) break;
  }
  pdw_text_free(ctx, &l.work);
  if (!ok) pdw_free_text_lines(ctx, lines);
  return ok;
}

namespace {

// Width of n blanks (n at most the blanks' length).
float blanks_width(PdwContext* ctx, PdwText* blanks, size_t n, int32_t font, int32_t size) {
  blanks->data[n] = 0;
  float w = pdw_string_width(ctx, blanks->data, font, (float)size);
  blanks->data[n] = ' ';
  return w;
}

}  // namespace

int pdw_align_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width, int center,
                         int right, PdwTextLines* lines) {
  if (!center && !right) return 1;
  // Blanks are counted on a working string of at most 2047.
  enum { kMaxBlanks = 2047 };
  PdwText blanks;
  pdw_text_init(&blanks);
  char row[kMaxBlanks + 1];
  memset(row, ' ', sizeof row);
  if (!pdw_text_append(ctx, &blanks, row, sizeof row)) return 0;
  float blank = blanks_width(ctx, &blanks, 1, font, size);
  int ok = 1;
  for (int32_t k = 0; ok && k < lines->count; k++) {
    if (lines->widths[k] >= box_width) continue;
    float free_width = (float)(box_width - lines->widths[k]);
    float target = center ? (float)(int32_t)(free_width * 0.5f) : free_width;
    if (!(target > 0)) continue;
    // The most blanks whose width stays below the target: estimated from
    // one blank's width, then measured.
    size_t n = blank > 0 ? (size_t)(target / blank) : (size_t)kMaxBlanks;
    if (n > kMaxBlanks) n = kMaxBlanks;
    while (n > 0 && !(blanks_width(ctx, &blanks, n, font, size) < target)) n--;
    while (n < kMaxBlanks && blanks_width(ctx, &blanks, n + 1, font, size) < target) n++;
    if (n == 0) continue;
    size_t length = strlen(lines->lines[k]);
    char* padded = (char*)pdw_alloc(ctx, n + length + 2);
    if (!padded) {
      ok = 0;
      break;
    }
    memset(padded, ' ', n);
    memcpy(padded + n, lines->lines[k], length + 1);
    pdw_free(ctx, lines->lines[k]);
    lines->lines[k] = padded;
  }
  pdw_text_free(ctx, &blanks);
  return ok;
}

void pdw_free_text_lines(PdwContext* ctx, PdwTextLines* lines) {
  for (int32_t k = 0; k < lines->count; k++) pdw_free(ctx, lines->lines[k]);
  lines->count = 0;
  lines->max_width = 0;
}
