// make_sample OUT.pdf NPAGES [LABEL]: writes an N-page document (OUT.pdf
// "-" writes to the standard output). Every page carries one line of drawn
// content: the label and the page number, drawn as a dot-matrix line of
// small squares (the writer's own graphics, no font), over a coloured bar.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "writer/pdw.h"

namespace {

// 5 x 7 dot-matrix glyphs, one string of 7 rows of 5 columns each.
struct Glyph {
  char c;
  const char* rows;
};
const Glyph kGlyphs[] = {
    {'A', "01110100011000111111100011000110001"}, {'B', "11110100011000111110100011000111110"},
    {'C', "01110100011000010000100001000101110"}, {'D', "11110100011000110001100011000111110"},
    {'E', "11111100001000011110100001000011111"}, {'F', "11111100001000011110100001000010000"},
    {'G', "01110100011000010111100011000101111"}, {'H', "10001100011000111111100011000110001"},
    {'I', "01110001000010000100001000010001110"}, {'J', "00111000100001000010000101001001100"},
    {'K', "10001100101010011000101001001010001"}, {'L', "10000100001000010000100001000011111"},
    {'M', "10001110111010110101100011000110001"}, {'N', "10001110011010110011100011000110001"},
    {'O', "01110100011000110001100011000101110"}, {'P', "11110100011000111110100001000010000"},
    {'Q', "01110100011000110001101011001001101"}, {'R', "11110100011000111110101001001010001"},
    {'S', "01111100001000001110000010000111110"}, {'T', "11111001000010000100001000010000100"},
    {'U', "10001100011000110001100011000101110"}, {'V', "10001100011000110001100010101000100"},
    {'W', "10001100011000110101101011010101010"}, {'X', "10001100010101000100010101000110001"},
    {'Y', "10001100010101000100001000010000100"}, {'Z', "11111000010001000100010001000011111"},
    {'0', "01110100011001110101110011000101110"}, {'1', "00100011000010000100001000010001110"},
    {'2', "01110100010000100010001000100011111"}, {'3', "11111000100010000010000011000101110"},
    {'4', "00010001100101010010111110001000010"}, {'5', "11111100001111000001000011000101110"},
    {'6', "00110010001000011110100011000101110"}, {'7', "11111000010001000100010000100001000"},
    {'8', "01110100011000101110100011000101110"}, {'9', "01110100011000101111000010001001100"},
    {'-', "00000000000000011111000000000000000"}, {'.', "00000000000000000000000000110001100"},
    {':', "00000011000110000000011000110000000"}, {'/', "00000000010001000100010001000000000"},
};

const char* glyph_rows(char c) {
  c = (char)toupper((unsigned char)c);
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  return NULL;  // drawn as a blank
}

// Draws text from (x, y), the lower-left corner of the first glyph, with
// dots of the given size; a glyph cell is 6 dots wide.
void draw_dot_text(PdwContext* ctx, const char* text, double x, double y, double dot) {
  for (const char* p = text; *p; p++, x += 6 * dot) {
    const char* rows = glyph_rows(*p);
    if (!rows) continue;
    for (int row = 0; row < 7; row++) {
      for (int col = 0; col < 5; col++) {
        if (rows[row * 5 + col] != '1') continue;
        pdw_printf(ctx, "%f %f %f %f re\n", x + col * dot, y + (6 - row) * dot, dot * 0.9,
                   dot * 0.9);
      }
    }
  }
  pdw_write_string(ctx, "f\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: make_sample OUT.pdf [NPAGES [LABEL]]\n");
    return 2;
  }
  // Alone with its output path it writes a four-page sample.
  long pages = 4;
  if (argc > 2) {
    char* end = NULL;
    pages = strtol(argv[2], &end, 10);
    if (end == argv[2] || *end || pages < 1 || pages > 1000000) {
      fprintf(stderr, "make_sample: bad page count %s\n", argv[2]);
      return 2;
    }
  }
  const char* label = argc > 3 ? argv[3] : "Sample";
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "make_sample: cannot create %s\n", argv[1]);
    return 1;
  }
  size_t line_size = strlen(label) + 32;
  char* line = (char*)malloc(line_size);
  if (!line) {
    pdw_delete(ctx);
    return 1;
  }
  for (long i = 1; i <= pages; i++) {
    snprintf(line, line_size, "%s - %ld/%ld", label, i, pages);
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_printf(ctx, "0.85 0.9 1 rg 60 680 492 48 re f\n");
    pdw_printf(ctx, "0.1 0.2 0.6 rg\n");
    double dot = 492.0 / (6.0 * (double)strlen(line) + 8.0);
    if (dot > 4) dot = 4;
    draw_dot_text(ctx, line, 72, 704 - 3.5 * dot, dot);
    pdw_end_page(ctx);
  }
  free(line);
  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "make_sample: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
