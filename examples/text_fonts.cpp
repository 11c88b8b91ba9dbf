// text_fonts OUT.pdf: writes one page of text: a title, a line in each of
// the 14 standard fonts at growing sizes, an underlined line, a line of
// Latin-1 letters, a paragraph continued line by line, a line in a Type 1
// font embedded from the fonts that the resource configuration lists (when
// one is installed), a line of Japanese in a CID-keyed font, and lines in
// TrueType and OpenType fonts: not embedded, embedded whole, a subset, a
// CFF face, a Japanese TrueType font not embedded and as a subset, and a
// font installed on the system asked for by its name.
#include <stdio.h>

#include "writer/pdw.h"

namespace {

const float kLeft = 56;
const float kPageWidth = 612, kPageHeight = 792;

// The standard fonts, each with the encoding its codes are in.
const struct {
  const char* name;
  const char* encoding;
  const char* sample;
} kStandardFonts[] = {
    {"Helvetica", "WinAnsi", "Helvetica: the quick brown fox jumps over the lazy dog"},
    {"Helvetica-Bold", "WinAnsi", "Helvetica-Bold: the quick brown fox"},
    {"Helvetica-Oblique", "WinAnsi", "Helvetica-Oblique: the quick brown fox"},
    {"Helvetica-BoldOblique", "WinAnsi", "Helvetica-BoldOblique: the quick brown fox"},
    {"Times-Roman", "WinAnsi", "Times-Roman: the quick brown fox"},
    {"Times-Bold", "WinAnsi", "Times-Bold: the quick brown fox"},
    {"Times-Italic", "WinAnsi", "Times-Italic: the quick brown fox"},
    {"Times-BoldItalic", "WinAnsi", "Times-BoldItalic: the quick brown fox"},
    {"Courier", "WinAnsi", "Courier: the quick brown fox"},
    {"Courier-Bold", "WinAnsi", "Courier-Bold: the quick brown fox"},
    {"Courier-Oblique", "WinAnsi", "Courier-Oblique: the quick brown fox"},
    {"Courier-BoldOblique", "WinAnsi", "Courier-BoldOblique: the quick brown"},
    {"Symbol", "builtin", "abgdepqrs"},
    {"ZapfDingbats", "builtin", "3456789:;<=>?@AB"},
};

// "Nihongo" (Japanese) as UCS-2 codes, big-endian, for the UniJIS-UCS2-H CMap.
const char kJapanese[] = "\x65\xE5\x67\x2C\x8A\x9E";

// "Nihongo no tekisuto" (Japanese text) in Shift-JIS and in UTF-8.
const char kShiftJis[] = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";
const char kJapaneseUtf8[] =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
    "\xE3\x82\xB9\xE3\x83\x88 (subset)";

// Shows a line at (x, y) in a font found by name; the next y below it.
float show_line(PdwContext* ctx, const char* font, const char* encoding, int embed, float size,
                const char* text, float y) {
  int index = pdw_find_font(ctx, font, encoding, embed);
  if (index < 0) return y;
  pdw_set_font(ctx, index, size);
  pdw_show_text_at(ctx, text, kLeft, y);
  return y - size * 1.4f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: text_fonts OUT.pdf\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "text_fonts: cannot write %s\n", argv[1]);
    return 1;
  }
  pdw_begin_page(ctx, kPageWidth, kPageHeight, 0);
  float y = show_line(ctx, "Helvetica-Bold", "WinAnsi", 0, 22, "Fonts and sizes", 740);

  float size = 9;
  for (const auto& font : kStandardFonts) {
    y = show_line(ctx, font.name, font.encoding, 0, size, font.sample, y);
    size += 0.5f;
  }

  y -= 6;
  pdw_set_underline(ctx, 1);
  y = show_line(ctx, "Times-Roman", "WinAnsi", 0, 14, "This line is underlined.", y);
  pdw_set_underline(ctx, 0);
  y = show_line(ctx, "Times-Roman", "WinAnsi", 0, 14,
                "Latin-1: caf\xE9, na\xEFve, \xC6r\xF8, stra\xDF"
                "e, \xA9 2024",
                y);

  int body = pdw_find_font(ctx, "Helvetica", "WinAnsi", 0);
  pdw_set_font(ctx, body, 11);
  pdw_set_text_position(ctx, kLeft, y - 4);
  pdw_show_text(ctx, "A paragraph is shown line by line: ");
  pdw_show_text(ctx, "each continued line starts at the left edge,");
  pdw_continue_text(ctx, "one leading (the font size) below the line before it.");
  y -= 4 + 2 * 11 + 20;

  // A Type 1 font with its program embedded, when the URW fonts are there.
  y = show_line(ctx, "NimbusRoman-Regular", "WinAnsi", 1, 14,
                "NimbusRoman-Regular, embedded from its Type 1 program.", y);
  // A CID-keyed Japanese font with a predefined CMap (not embedded).
  int japanese = pdw_find_font(ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
  if (japanese >= 0) {
    pdw_set_font(ctx, japanese, 16);
    pdw_show_text_at_n(ctx, kJapanese, sizeof kJapanese - 1, kLeft, y);
  }
  y -= 24;
  // TrueType and OpenType fonts from the font files the resource
  // configuration lists: not embedded, embedded whole, a subset shown
  // through two-byte codes (the text is UTF-8), and a CFF OpenType face.
  y = show_line(ctx, "LiberationSerif", "WinAnsi", 0, 14,
                "LiberationSerif, a TrueType font not embedded: caf\xE9", y);
  y = show_line(ctx, "DejaVuSerif", "WinAnsi", 1, 14,
                "DejaVuSerif, the whole TrueType program embedded: na\xEFve", y);
  y = show_line(ctx, "DejaVuSans", "Identity-H", 1, 14,
                "DejaVuSans subset (Identity-H): \xCE\xB1\xCE\xB2\xCE\xB3, "
                "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C, \xC3\xA5 \xE2\x82\xAC",
                y);
  y = show_line(ctx, "NimbusSans-Regular.otf", "WinAnsi", 1, 14,
                "NimbusSans-Regular.otf, a CFF OpenType font embedded", y);
  // A Japanese TrueType font: not embedded its text is Shift-JIS for the
  // font's predefined CMap; embedded it is a subset and the text is UTF-8.
  y = show_line(ctx, "ipag", "WinAnsi", 0, 16, kShiftJis, y);
  y = show_line(ctx, "ipag", "Identity-H", 1, 16, kJapaneseUtf8, y);
  // A font installed on the system, asked for by its full name.
  int installed = pdw_load_system_font(ctx, "DejaVu Serif Bold", 1);
  if (installed >= 0) {
    pdw_set_font(ctx, installed, 14);
    pdw_show_text_at(ctx, "\"DejaVu Serif Bold\", an installed font found by its name", kLeft, y);
  }
  pdw_end_page(ctx);
  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "text_fonts: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
