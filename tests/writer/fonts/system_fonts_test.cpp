// Installed fonts asked for by name (family, full or PostScript name):
// written in each shape, embedded and not, a collection's member, a
// configured substitute reported; names no face has are refused.
#include <gtest/gtest.h>

#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;
using sheaf_test::WriterErrors;

namespace {

// One line: the installed name, embed, the bytes shown, and what pdffonts
// shows of the font (base font, type, encoding, emb and sub columns) and
// pdftotext gives back.
struct InstalledLine {
  const char* name;
  int embed;
  const char* shown;
  const char* base_font;
  const char* type;
  const char* encoding;
  const char* embedded_subset;
  const char* text;
};

const InstalledLine kLines[] = {
    {"DejaVu Sans", 0, "DejaVu Sans by name: caf\xE9", "DejaVuSans", "TrueType", "WinAnsi",
     "no  no", "DejaVu Sans by name: caf\xC3\xA9"},
    {"DejaVu Serif Bold", 1, "DejaVu Serif Bold embedded", "DejaVuSerif-Bold", "TrueType",
     "WinAnsi", "yes no", "DejaVu Serif Bold embedded"},
    {"Liberation Mono Italic", 1, "Liberation Mono Italic", "LiberationMono-Italic", "TrueType",
     "WinAnsi", "yes no", "Liberation Mono Italic"},
    {"IPAGothic", 0, "\x93\xFA\x96\x7B\x8C\xEA", "IPAGothic", "CID TrueType", "90ms-RKSJ-H",
     "no  no", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"IPAPGothic", 1, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E subset", "IPAPGothic", "CID TrueType",
     "Identity-H", "yes yes", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E subset"},
    // The second face of a TrueType collection.
    {"WenQuanYi Micro Hei Mono", 1, "\xE4\xB8\xAD\xE6\x96\x87 collection", "WenQuanYiMicroHeiMono",
     "CID TrueType", "Identity-H", "yes yes", "\xE4\xB8\xAD\xE6\x96\x87 collection"},
    // A configured stand-in, written under its own name.
    {"Arial", 0, "Arial, as installed", "LiberationSans", "TrueType", "WinAnsi", "no  no",
     "Arial, as installed"},
};

// The pdffonts row of the base font (after any subset tag), or "".
std::string font_row(const std::string& fonts, const std::string& base_font) {
  size_t at = 0;
  while ((at = fonts.find('\n', at)) != std::string::npos) {
    std::string row = fonts.substr(at + 1, fonts.find('\n', at + 1) - at - 1);
    at++;
    std::string name = row.substr(0, row.find(' '));
    size_t plus = name.find('+');
    if ((plus == std::string::npos ? name : name.substr(plus + 1)) == base_font) return row;
  }
  return "";
}

}  // namespace

class InstalledFonts : public FolderTest {};

TEST_F(InstalledFonts, ByNameInEveryShape) {
  WriterErrors errors;
  std::string out = path("installed.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 16);
  ASSERT_NE(ctx, nullptr);
  pdw_begin_page(ctx, 400, 300, 0);
  float y = 280;
  for (const InstalledLine& line : kLines) {
    int font = pdw_load_system_font(ctx, line.name, line.embed);
    ASSERT_GE(font, 0) << line.name;
    // Asked for again by the same name, the same entry.
    EXPECT_EQ(pdw_load_system_font(ctx, line.name, line.embed), font);
    pdw_set_font(ctx, font, 12);
    pdw_show_text_at(ctx, line.shown, 10, y);
    y -= 30;
  }
  // Only the stand-in was reported, by name.
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_TRUE(
      errors.has(PDW_ERR_LIMIT, "font Arial: the installed Liberation Sans stands in for it"));
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);

  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  auto fonts = run_program({"pdffonts", out});
  ASSERT_EQ(fonts.exit_status, 0);
  std::string text = sheaf_test::page_text(out, 1);
  for (const InstalledLine& line : kLines) {
    EXPECT_NE(text.find(line.text), std::string::npos) << line.text << "\n" << text;
    std::string row = font_row(fonts.out, line.base_font);
    ASSERT_NE(row, "") << line.base_font << "\n" << fonts.out;
    EXPECT_NE(row.find(std::string(" ") + line.type + " "), std::string::npos) << row;
    EXPECT_NE(row.find(std::string(" ") + line.encoding + " "), std::string::npos) << row;
    EXPECT_NE(row.find(std::string(" ") + line.embedded_subset + " "), std::string::npos) << row;
  }
  auto rendered = run_program({"pdftoppm", "-r", "40", "-singlefile", out, path("installed")});
  EXPECT_EQ(rendered.exit_status, 0);
  EXPECT_EQ(rendered.err, "");
}

// Names that no installed face has (and that fontconfig would only fill
// with a fallback), and names too long for a face name, are refused and
// reported; nothing is written under them.
TEST_F(InstalledFonts, UnknownNamesAreRefused) {
  WriterErrors errors;
  std::string out = path("refused.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  pdw_begin_page(ctx, 200, 100, 0);
  const char* refused[] = {"Nonexistent Sans", "sans-serif",
                           "DejaVu Sans Condensed Bold Oblique"};  // 34 characters
  for (const char* name : refused) {
    errors.clear();
    EXPECT_EQ(pdw_load_system_font(ctx, name, 0), -1) << name;
    EXPECT_TRUE(errors.has(PDW_ERR_STATE, name)) << name;
  }
  EXPECT_TRUE(
      errors.has(PDW_ERR_RANGE, "face name DejaVu Sans Condensed Bold Oblique is too long"));
  // 31 characters is a face name still.
  EXPECT_GE(pdw_load_system_font(ctx, "DejaVuSansCondensed-BoldOblique", 0), 0);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  auto fonts = run_program({"pdffonts", out});
  EXPECT_EQ(fonts.out.find("DejaVuSans "), std::string::npos) << fonts.out;
}

// The font lookup reaches installed faces by name too, in any encoding.
TEST_F(InstalledFonts, FontLookupFindsInstalledFaces) {
  WriterErrors errors;
  std::string out = path("lookup.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  pdw_begin_page(ctx, 300, 100, 0);
  int serif = pdw_find_font(ctx, "Liberation Serif", "MacRoman", 0);
  ASSERT_GE(serif, 0);
  pdw_set_font(ctx, serif, 12);
  pdw_show_text_at(ctx, "Liberation Serif in MacRoman: \x8E", 10, 50);
  EXPECT_EQ(pdw_find_font(ctx, "Nonexistent Sans", "WinAnsi", 0), -1);
  EXPECT_TRUE(errors.has(PDW_ERR_STATE, "Nonexistent Sans"));
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
  EXPECT_NE(sheaf_test::page_text(out, 1).find("Liberation Serif in MacRoman: \xC3\xA9"),
            std::string::npos);
  auto fonts = run_program({"pdffonts", out});
  EXPECT_NE(font_row(fonts.out, "LiberationSerif").find(" MacRoman "), std::string::npos)
      << fonts.out;
}
