// Breaking a stamp's text into lines that fit its box or the page, and
// padding lines with blanks for centred and right-aligned text. Every line
// is measured as it grows, in the font and size it is shown with.
#include <math.h>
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

// Makes room in the arrays for one more line: 16 at first, then twice as
// many each time they are full. Result 1, or 0 when memory runs out or the
// count would pass an int32_t (what was allocated stays in the record).
int grow_lines(PdwContext* ctx, PdwTextLines* lines) {
  if (lines->count < lines->capacity) return 1;
  if (lines->capacity == 0) {
    const int32_t first = 16;
    lines->widths = (int32_t*)pdw_alloc_array(ctx, (size_t)first, sizeof(int32_t));
    lines->lines = (char**)pdw_alloc_array(ctx, (size_t)first, sizeof(char*));
    if (!lines->widths || !lines->lines) return 0;
    lines->capacity = first;
    return 1;
  }
  int32_t widths = lines->capacity, texts = lines->capacity;
  if (!pdw_grow_records(ctx, (void**)&lines->widths, &widths, sizeof(int32_t)) ||
      !pdw_grow_records(ctx, (void**)&lines->lines, &texts, sizeof(char*)))
    return 0;
  lines->capacity = widths;
  return 1;
}

// Stores text[from .. to) as the next line. Result 1, or 0 when memory runs
// out.
int store_line(Layout* l, size_t from, size_t to) {
  PdwTextLines* lines = l->lines;
  if (!grow_lines(l->ctx, lines)) return 0;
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

// How a text turned by an angle (the stamp's own rotation and the page's
// together) lies on the unrotated page: the cosine and sine of the angle,
// both made positive, and whether it is a right angle (then c and s are
// exactly 0 or 1).
struct Turn {
  double c;
  double s;
  int right;
};

Turn turn_of(int32_t angle) {
  const int32_t degrees = (int32_t)(((int64_t)angle % 360 + 360) % 360);
  if (degrees % 180 == 0) return {1, 0, 1};
  if (degrees % 90 == 0) return {0, 1, 1};
  const double kRadiansPerDegree = 3.14159265358979323846 / 180;
  return {fabs(cos(degrees * kRadiansPerDegree)), fabs(sin(degrees * kRadiansPerDegree)), 0};
}

// The page less 2 points each way, in points.
double page_across(const PdwContext* ctx) {
  return (double)ctx->page_defaults.width_pt - 2;
}
double page_down(const PdwContext* ctx) {
  return (double)ctx->page_defaults.height_pt - 2;
}

// The longest line, in whole points, that the page holds along the text's
// direction: a line of that length, as thick as the size, turned fits
// within the page less 2 points each way.
int32_t page_line_limit(const PdwContext* ctx, int32_t size, Turn turn) {
  const double W = page_across(ctx), H = page_down(ctx);
  double limit;
  if (turn.right) {
    limit = turn.c > 0 ? W : H;
  } else {
    limit = fmin((W - size * turn.s) / turn.c, (H - size * turn.c) / turn.s);
  }
  return limit < 0 ? 0 : pdw_truncate_to_i32(limit);
}

// How far, in points, the block of lines turned at an angle that is no
// right angle reaches beyond the page less 2 points across and down (0 or
// less: it fits that way); its height is box_height, or (size + 2) a line
// without one.
struct Reach {
  double across;
  double down;
};

Reach turned_reach(const PdwContext* ctx, int32_t size, int32_t box_height, Turn turn,
                   const PdwTextLines* lines) {
  const double w = lines->max_width;
  const double h = box_height > 0 ? box_height : (double)(size + 2) * lines->count;
  return {w * turn.c + h * turn.s - page_across(ctx), w * turn.s + h * turn.c - page_down(ctx)};
}

// Lays text out into l->lines with lines at most page_limit long (breaks
// as pdw_layout_text_lines describes). Result 1, or 0 when memory runs out.
int lay_out(Layout* l, int32_t box_width, int32_t box_height, int wrap, int32_t page_limit) {
  PdwTextLines* lines = l->lines;
  const char* text = l->text;
  const size_t length = l->length;
  int32_t limit = box_height > 0 ? box_height / l->size : 0;
  int ok = 1;
  size_t cursor = 0;
  while (ok && cursor < length) {
    size_t start = cursor, i = cursor;
    int box_break = 0;  // the line ended at a line feed or the box edge
    for (;; i++) {
      if (i >= length) {
        if (i > start) ok = store_line(l, start, i);
        cursor = length;
        break;
      }
      if (text[i] == '\n') {
        ok = store_line(l, start, i);
        cursor = i + 1;
        box_break = 1;
        break;
      }
      int32_t w = span_width(l, start, i + 1);
      if (w < 0) {
        ok = 0;
        break;
      }
      int at_box = box_width > 0 && w > box_width;
      if (!at_box && w <= page_limit) continue;
      // The line overflows with text[i]. A first character that does not
      // fit alone still makes a line, so that the layout moves on.
      size_t end = i > start ? i : i + 1;
      size_t blank = wrap ? last_blank(l, start, i) : 0;
      if (blank) {
        ok = store_line(l, start, blank);
        // At the box edge the next line begins with the blank; at the page
        // edge the blank is dropped.
        cursor = at_box ? blank : blank + 1;
      } else {
        // A word wider than the line is cut where it stops fitting and goes
        // on in the next line.
        ok = store_line(l, start, end);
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
  if (!ok) pdw_free_text_lines(l->ctx, lines);
  return ok;
}

}  // namespace

int pdw_layout_text_lines(PdwContext* ctx, int32_t font, int32_t size, int32_t box_width,
                          int32_t box_height, int wrap, int32_t angle, const char* text,
                          size_t length, PdwTextLines* lines) {
  memset(lines, 0, sizeof *lines);
  if (!text || size <= 0) return 1;
  Layout l = {ctx, font, size, text, length, lines, {}};
  pdw_text_init(&l.work);
  const Turn turn = turn_of(angle);
  int32_t page_limit = page_line_limit(ctx, size, turn);
  int ok = lay_out(&l, box_width, box_height, wrap, page_limit);
  // Turned at an angle that is no right angle, a block of several lines
  // with no box width reaches further across the page than its longest
  // line: its lines are shortened until the whole block fits, or else to
  // the length at which it reaches beyond the page the least.
  if (ok && !turn.right && box_width <= 0) {
    enum { kTries = 8 };
    Reach reach = turned_reach(ctx, size, box_height, turn, lines);
    int32_t best_limit = page_limit;
    double best = fmax(reach.across, reach.down);
    for (int tries = 0; ok && fmax(reach.across, reach.down) > 0 && tries < kTries; tries++) {
      // Shorter by what the block reaches beyond the page, along the line
      // (its height taken as it is; the next try sees the lines it adds).
      const double along = fmax(reach.across > 0 ? reach.across / turn.c : 0,
                                reach.down > 0 ? reach.down / turn.s : 0);
      const int32_t shorter = pdw_truncate_to_i32(floor(lines->max_width - along));
      if (shorter < size || shorter >= page_limit) break;
      page_limit = shorter;
      pdw_free_text_lines(ctx, lines);
      ok = lay_out(&l, box_width, box_height, wrap, page_limit);
      if (!ok) break;
      reach = turned_reach(ctx, size, box_height, turn, lines);
      if (fmax(reach.across, reach.down) < best) {
        best = fmax(reach.across, reach.down);
        best_limit = page_limit;
      }
    }
    if (ok && page_limit != best_limit) {
      pdw_free_text_lines(ctx, lines);
      ok = lay_out(&l, box_width, box_height, wrap, best_limit);
    }
  }
  pdw_text_free(ctx, &l.work);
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
  pdw_free(ctx, lines->widths);
  pdw_free(ctx, lines->lines);
  memset(lines, 0, sizeof *lines);
}
