// Font objects as real readers see them: the 14 standard fonts, embedded
// Type 1 programs (and one that cannot be read), encodings with
// differences, CID-keyed Japanese and Korean fonts, the fonts of encrypted
// documents, and the font entries merged into an existing page's
// resources.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/existing_file.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/core/test_hooks.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;
using sheaf_test::WriterErrors;

namespace {

const char* const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// One row of pdffonts.
struct FontRow {
  std::string name, type, encoding, embedded;
};

// The fonts that pdffonts lists, cut by the columns of its dash line.
std::vector<FontRow> list_fonts(const std::string& path) {
  auto r = run_program({"pdffonts", path});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::vector<FontRow> rows;
  std::istringstream in(r.out);
  std::string line, dashes;
  std::getline(in, line);
  std::getline(in, dashes);
  std::vector<size_t> starts = {0};
  for (size_t i = 1; i < dashes.size(); i++)
    if (dashes[i - 1] == ' ' && dashes[i] == '-') starts.push_back(i);
  auto column = [&](const std::string& l, size_t k) {
    if (k + 1 >= starts.size() || starts[k] >= l.size()) return std::string();
    std::string cell = l.substr(starts[k], starts[k + 1] - starts[k]);
    return cell.substr(0, cell.find_last_not_of(' ') + 1);
  };
  while (std::getline(in, line))
    rows.push_back({column(line, 0), column(line, 1), column(line, 2), column(line, 3)});
  return rows;
}

using Draw = std::function<void(PdwContext*)>;

// Writes a one-page (612 x 792) document of the given version to path.
void write_document(const std::string& path, const Draw& draw, int version = 14) {
  PdwContext* ctx = pdw_create_file(path.c_str(), version);
  ASSERT_NE(ctx, nullptr);
  pdw_begin_page(ctx, 612, 792, 0);
  draw(ctx);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
}

// Renders page 1 and gives what pdftoppm printed on its error output.
std::string render_messages(const std::string& path, const std::string& out) {
  auto r = run_program({"pdftoppm", "-r", "30", "-singlefile", path, out});
  EXPECT_EQ(r.exit_status, 0);
  return r.err;
}

const struct {
  const char* name;
  const char* encoding;
} kStandardFonts[] = {
    {"Courier", "WinAnsi"},
    {"Courier-Bold", "WinAnsi"},
    {"Courier-Oblique", "WinAnsi"},
    {"Courier-BoldOblique", "WinAnsi"},
    {"Helvetica", "WinAnsi"},
    {"Helvetica-Bold", "WinAnsi"},
    {"Helvetica-Oblique", "WinAnsi"},
    {"Helvetica-BoldOblique", "WinAnsi"},
    {"Times-Roman", "WinAnsi"},
    {"Times-Bold", "WinAnsi"},
    {"Times-Italic", "WinAnsi"},
    {"Times-BoldItalic", "WinAnsi"},
    {"Symbol", "builtin"},
    {"ZapfDingbats", "builtin"},
};

}  // namespace

class FontObjects : public FolderTest {};

TEST_F(FontObjects, StandardFontsReadBack) {
  std::string out = path("standard.pdf");
  write_document(out, [](PdwContext* c) {
    float y = 760;
    for (const auto& font : kStandardFonts) {
      int index = pdw_find_font(c, font.name, font.encoding, 0);
      ASSERT_GE(index, 0) << font.name;
      pdw_set_font(c, index, 11);
      std::string line = std::string(font.encoding[0] == 'b' ? "abc" : "caf\xE9 ") + font.name;
      if (font.name[0] == 'Z') line = "3456";
      pdw_show_text_at(c, line.c_str(), 40, y);
      y -= 20;
    }
  });
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::vector<FontRow> rows = list_fonts(out);
  ASSERT_EQ(rows.size(), 14u);
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].name, kStandardFonts[i].name);
    EXPECT_EQ(rows[i].type, "Type 1");
    EXPECT_EQ(rows[i].embedded, "no");
  }
  std::string text = sheaf_test::page_text(out, 1);
  for (int i = 0; i < 12; i++)
    EXPECT_NE(text.find(std::string("caf\xC3\xA9 ") + kStandardFonts[i].name), std::string::npos)
        << kStandardFonts[i].name;
  EXPECT_NE(text.find("\xCE\xB1\xCE\xB2\xCF\x87"), std::string::npos);  // alpha beta chi
  EXPECT_NE(text.find("\xE2\x9C\x93"), std::string::npos);              // check mark
}

// A word drawn at (100, 700) in 12 pt Helvetica: where pdftotext puts its
// box, and its width against the measured one.
TEST_F(FontObjects, WordBoxMatchesPositionAndMeasure) {
  std::string out = path("word.pdf");
  float measured = 0;
  write_document(out, [&](PdwContext* c) {
    int index = pdw_find_font(c, "Helvetica", "WinAnsi", 0);
    pdw_set_font(c, index, 12);
    pdw_show_text_at(c, "Hamburgefonts", 100, 700);
    measured = pdw_string_width(c, "Hamburgefonts", index, 12);
  });
  auto r = run_program({"pdftotext", "-bbox", out, "-"});
  ASSERT_EQ(r.exit_status, 0);
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  size_t at = r.out.find("<word ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(sscanf(r.out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                   &x_min, &y_min, &x_max, &y_max),
            4);
  // pdftotext measures from the top; the box reaches 0.207 em below the
  // baseline (Helvetica's descender).
  EXPECT_NEAR(x_min, 100, 1);
  EXPECT_NEAR(792 - (y_max - 0.207 * 12), 700, 1);
  EXPECT_NEAR(x_max - x_min, measured, 0.5);
  EXPECT_NEAR(measured, 82.032, 0.01);
}

TEST_F(FontObjects, EmbeddedType1ProgramRenders) {
  std::string out = path("embedded.pdf");
  write_document(out, [](PdwContext* c) {
    int index = pdw_find_font(c, "NimbusSans-Bold", "WinAnsi", 1);
    ASSERT_GE(index, 0);
    pdw_set_font(c, index, 20);
    pdw_show_text_at(c, "Embedded Nimbus", 50, 700);
  });
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::vector<FontRow> rows = list_fonts(out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "NimbusSans-Bold");
  EXPECT_EQ(rows[0].type, "Type 1");
  EXPECT_EQ(rows[0].embedded, "yes");
  EXPECT_EQ(render_messages(out, path("page")), "");
  EXPECT_NE(sheaf_test::page_text(out, 1).find("Embedded Nimbus"), std::string::npos);
  // The program is there whole: the three lengths add up to the stream's.
  std::string file = sheaf_test::read_file(out);
  EXPECT_NE(file.find("/FontFile "), std::string::npos);
  std::string program = sheaf_test::read_file(std::string(kUrwFolder) + "/NimbusSans-Bold.t1");
  EXPECT_NE(file.find(program.substr(program.size() - 1000)), std::string::npos);
}

// A program that cannot be read when the fonts are written: reported, and
// the font is written with its metrics alone (no descriptor pointing at
// nothing).
TEST_F(FontObjects, UnreadableProgramLeavesTheFontNotEmbedded) {
  std::string program = path("Sans.t1");
  sheaf_test::write_file(program, "%!PS-AdobeFont-1.0: broken\n");
  std::string res = path("fonts.res");
  sheaf_test::write_file(res, ".\nFontAFM\nSans=" + std::string(kUrwFolder) +
                                  "/NimbusSans-Regular.afm\n.\nFontOutline\nSans=" + program +
                                  "\n.\n");
  sheaf_test::ScopedEnvironment env(PDW_RESOURCE_ENV, res.c_str());
  std::string out = path("broken.pdf");
  WriterErrors errors;
  write_document(out, [](PdwContext* c) {
    int index = pdw_find_font(c, "Sans", "WinAnsi", 1);
    ASSERT_GE(index, 0);
    pdw_set_font(c, index, 20);
    pdw_show_text_at(c, "Metrics alone", 50, 700);
  });
  EXPECT_TRUE(errors.has(PDW_ERR_IO, program + ": no encrypted part"));
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::vector<FontRow> rows = list_fonts(out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].embedded, "no");
  std::string file = sheaf_test::read_file(out);
  EXPECT_EQ(file.find("/FontFile"), std::string::npos);
  EXPECT_NE(file.find("/FontDescriptor"), std::string::npos);
  EXPECT_NE(sheaf_test::page_text(out, 1).find("Metrics alone"), std::string::npos);
}

// A font in an encoding without a PDF name gets an encoding object with the
// differences of every code: EBCDIC text, text in encoding files of glyph
// names and of Unicode values that set codes up to 0xFF, and text in the
// system code page in a Type 1 font that is not a standard font (which
// keeps its own glyphs where a standard font shows "?"), reads back.
TEST_F(FontObjects, EncodingWithDifferences) {
  sheaf_test::ScopedEnvironment code_page("SHEAF_CODEPAGE", "CP1251");
  const std::string names = path("names.enc"), values = path("values.enc");
  sheaf_test::write_file(names, "H 0x48\ni 0x69\nEuro 0xFF\n");
  sheaf_test::write_file(values, "0x0048 72\n0x0069 105\n0x0141 255\n");
  const struct {
    const char* font;
    const char* encoding;
    const std::string* file;  // the encoding file, or none for a built-in encoding
    const char* shown;
    const char* text;  // as pdftotext gives it
  } kRows[] = {
      {"NimbusSans-Regular", "EBCDIC", nullptr, "\xC8\x85\x93\x93\x96", "Hello"},  // code page 1047
      {"NimbusSans-Regular", "Names", &names, "Hi\xFF", "Hi\xE2\x82\xAC"},
      {"DejaVuSans", "Values", &values, "Hi\xFF", "Hi\xC5\x81"},
      {"NimbusSans-Regular", "CP1251", nullptr, "\xC0\xE1\x80", "\xD0\x90\xD0\xB1\xD0\x82"},
  };
  std::string out = path("differences.pdf");
  write_document(out, [&](PdwContext* c) {
    float y = 700;
    for (const auto& row : kRows) {
      if (row.file) {
        ASSERT_GE(pdw_load_encoding_file(c, row.file->c_str(), row.encoding), 3);
      }
      int index = pdw_find_font(c, row.font, row.encoding, 0);
      ASSERT_GE(index, 0) << row.encoding;
      pdw_set_font(c, index, 14);
      pdw_show_text_at(c, row.shown, 50, y);
      y -= 40;
    }
  });
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::string file = sheaf_test::read_file(out);
  EXPECT_NE(file.find("/Type /Encoding /Differences [0/.notdef "), std::string::npos);
  std::string text = sheaf_test::page_text(out, 1);
  for (const auto& row : kRows)
    EXPECT_NE(text.find(row.text), std::string::npos) << row.encoding << "\n" << text;
}

// CID-keyed fonts with predefined CMaps: the Type0 font names the CMap, the
// descendant the collection; the characters read back through the CMaps
// of poppler-data.
TEST_F(FontObjects, CidFontsJapaneseAndKorean) {
  std::string out = path("cjk.pdf");
  write_document(out, [](PdwContext* c) {
    int japanese = pdw_find_font(c, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
    int korean = pdw_find_font(c, "HYSMyeongJo-Medium", "UniKS-UCS2-H", 0);
    ASSERT_GE(japanese, 0);
    ASSERT_GE(korean, 0);
    pdw_set_font(c, japanese, 20);
    pdw_show_text_at_n(c, "\x65\xE5\x67\x2C", 4, 50, 700);  // U+65E5 U+672C
    pdw_set_font(c, korean, 20);
    pdw_show_text_at_n(c, "\xD5\x5C\xAE\x00", 4, 50, 650);  // U+D55C U+AE00
  });
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::vector<FontRow> rows = list_fonts(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "HeiseiMin-W3-UniJIS-UCS2-H");
  EXPECT_EQ(rows[0].type, "CID Type 0");
  EXPECT_EQ(rows[0].encoding, "UniJIS-UCS2-H");
  EXPECT_EQ(rows[1].name, "HYSMyeongJo-Medium-UniKS-UCS2-H");
  EXPECT_EQ(rows[1].type, "CID Type 0");
  EXPECT_EQ(rows[1].encoding, "UniKS-UCS2-H");
  std::string file = sheaf_test::read_file(out);
  EXPECT_NE(file.find("/CIDSystemInfo<</Registry(Adobe)/Ordering(Japan1)/Supplement 2>>"),
            std::string::npos);
  EXPECT_NE(file.find("/CIDSystemInfo<</Registry(Adobe)/Ordering(Korea1)/Supplement 1>>"),
            std::string::npos);
  std::string text = sheaf_test::page_text(out, 1);
  EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos) << text;
  EXPECT_NE(text.find("\xED\x95\x9C\xEA\xB8\x80"), std::string::npos) << text;
}

// An encrypted document (AES, empty user password): the embedded program
// is encrypted like every stream (never compressed), the character
// collection's strings are encrypted for their object, and the strings of
// the content are not encrypted on their own. Readers decrypt each as it
// was written.
TEST_F(FontObjects, EncryptedDocumentReadsBack) {
  std::string out = path("encrypted.pdf");
  PdwContext* ctx = pdw_create_file(out.c_str(), 16);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_AES, -4, 16, "owner", 5, nullptr, 0), 1);
  pdw_begin_page(ctx, 300, 200, 0);
  int embedded = pdw_find_font(ctx, "NimbusSans-Italic", "WinAnsi", 1);
  int japanese = pdw_find_font(ctx, "HeiseiKakuGo-W5", "UniJIS-UCS2-H", 0);
  ASSERT_GE(embedded, 0);
  ASSERT_GE(japanese, 0);
  pdw_set_font(ctx, embedded, 14);
  pdw_show_text_at(ctx, "(secret) words", 10, 150);
  pdw_set_font(ctx, japanese, 14);
  pdw_show_text_at_n(ctx, "\x65\xE5\x67\x2C", 4, 10, 100);
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);

  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::vector<FontRow> rows = list_fonts(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].embedded, "yes");
  EXPECT_EQ(render_messages(out, path("page")), "");
  std::string text = sheaf_test::page_text(out, 1);
  EXPECT_NE(text.find("(secret) words"), std::string::npos) << text;
  EXPECT_NE(text.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos) << text;

  std::string plain = path("plain.pdf");
  ASSERT_EQ(run_program({"qpdf", "--decrypt", "--stream-data=uncompress", out, plain}).exit_status,
            0);
  std::string file = sheaf_test::read_file(plain);
  EXPECT_NE(file.find("/Ordering (Japan1)"), std::string::npos);
  EXPECT_NE(file.find("/Registry (Adobe)"), std::string::npos);
  EXPECT_NE(file.find("(\\(secret\\) words)Tj"), std::string::npos);
  std::string program = sheaf_test::read_file(std::string(kUrwFolder) + "/NimbusSans-Italic.t1");
  EXPECT_NE(file.find(program), std::string::npos);
  // Nothing of the program is readable in the encrypted file.
  EXPECT_EQ(sheaf_test::read_file(out).find("currentfile eexec"), std::string::npos);
}

namespace {

// A document over an existing file whose highest object number is 20, with
// fonts 0 and 2 used on the page (objects 21 and 23).
struct MergeDoc {
  PdwContext* ctx = pdw_new();
  std::string tag;
  MergeDoc() {
    sheaf_test::reset_existing_file();
    EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
    sheaf_test::serve_existing_file(ctx);
    pdw_set_update_trailer(ctx, 20, 0, 0, 0, 0);
    tag = ctx->doc_layer.resource_tag;
    for (const char* name : {"Helvetica", "Courier", "Times-Roman"})
      EXPECT_GE(pdw_find_font(ctx, name, "WinAnsi", 0), 0);
    pdw_set_font_used(ctx, 0, 1);
    pdw_set_font_used(ctx, 2, 1);
  }
  ~MergeDoc() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  std::string entries() const { return "/F" + tag + "0 21 0 R /F" + tag + "2 23 0 R "; }
  std::string written() const {
    size_t n = 0;
    const unsigned char* p = pdw_output_data(ctx, &n);
    return std::string((const char*)p, n);
  }
};

}  // namespace

TEST(FontResources, MergedIntoExistingResources) {
  {
    MergeDoc doc;
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(doc.ctx, &text, "<< /ProcSet [/PDF] >>");
    EXPECT_EQ(pdw_merge_font_resources(doc.ctx, &text), 1);
    EXPECT_EQ(std::string(text.data), "<</Font << " + doc.entries() + " >>  /ProcSet [/PDF] >>");
    EXPECT_EQ(doc.ctx->fonts.entries[0].used, 0u);
    // Nothing is used any more: a second merge changes nothing.
    EXPECT_EQ(pdw_merge_font_resources(doc.ctx, &text), 1);
    pdw_text_free(doc.ctx, &text);
  }
  {
    MergeDoc doc;
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(doc.ctx, &text,
                        ("<< /Font << /F1 5 0 R /F" + doc.tag + "0 21 0 R >> >>").c_str());
    EXPECT_EQ(pdw_merge_font_resources(doc.ctx, &text), 1);
    EXPECT_EQ(std::string(text.data),
              "<< /Font << /F1 5 0 R /F" + doc.tag + "0 21 0 R  /F" + doc.tag + "2 23 0 R >> >>");
    pdw_text_free(doc.ctx, &text);
  }
  {
    MergeDoc doc;
    sheaf_test::add_existing_object(doc.ctx, 7, "7 0 obj << /F1 5 0 R >> endobj");
    size_t mark = doc.written().size();
    PdwText text;
    pdw_text_init(&text);
    pdw_text_append_str(doc.ctx, &text, "<< /Font 7 0 R >>");
    EXPECT_EQ(pdw_merge_font_resources(doc.ctx, &text), 1);
    EXPECT_EQ(std::string(text.data), "<< /Font 7 0 R >>");
    EXPECT_EQ(doc.written().substr(mark), "7 0 obj << /F1 5 0 R  " + doc.entries() + ">> endobj ");
    EXPECT_TRUE(pdw_object_changed(doc.ctx, 7));
    pdw_text_free(doc.ctx, &text);
  }
}

// Entries that no writer takes (a type outside the table, a collection
// outside the collection table) are reported and become null objects, so
// that the pages that use them still refer to an object.
TEST(FontObjectsRefused, UnknownTypeAndCollectionBecomeNull) {
  sheaf_test::MemoryDoc doc;
  WriterErrors errors;
  int cid = pdw_find_font(doc.ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
  int odd = pdw_find_font(doc.ctx, "Courier", "WinAnsi", 0);
  ASSERT_GE(cid, 0);
  ASSERT_GE(odd, 0);
  const PdwFontEntry* entries = doc.ctx->fonts.entries;
  pdw_set_font_kind(doc.ctx, cid, entries[cid].type, 5);
  pdw_set_font_kind(doc.ctx, odd, 4, entries[odd].collection);
  size_t mark = doc.mark();
  pdw_write_fonts(doc.ctx);
  std::string written = doc.since(mark);
  EXPECT_NE(written.find(std::to_string(doc.ctx->fonts.entries[cid].object_number) +
                         " 0 obj\r\n null endobj "),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(std::to_string(doc.ctx->fonts.entries[odd].object_number) +
                         " 0 obj\r\n null endobj "),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("CIDSystemInfo"), std::string::npos);
  EXPECT_TRUE(errors.has(PDW_ERR_FORMAT, "character collection 5"));
  EXPECT_TRUE(errors.has(PDW_ERR_FORMAT, "font type 4"));
}
