// Encoding slots: the built-in encodings, encoding files of both kinds, bad
// lines, a full slot table, and freeing.
#include <gtest/gtest.h>

#include <string>

#include "support/damage.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

// Each test gets its own context and folder. The destructor's pdw_delete also frees any encodings
// still loaded, which DocumentStartAndEndFreeLoadedEncodings relies on for its last load.
struct Context {
  PdwContext* ctx = pdw_new();
  TempFolder dir;
  ~Context() { pdw_delete(ctx); }
  // Writes an encoding file and loads it; result the slot or -3.
  int load(const std::string& text, const std::string& name = "Custom",
           const std::string& file = "custom.enc") {
    // With the default file name, each load overwrites the previous file. A slot already loaded is
    // not affected, as MissingFileAndFullTable shows by loading one file many times.
    sheaf_test::write_file(dir / file, text);
    return pdw_load_encoding_file(ctx, (dir / file).c_str(), name.c_str());
  }
  // Returns null both for an empty slot and for an index outside the table, such as -1 or 128.
  PdwEncoding* slot(int index) { return pdw_encoding_at(ctx, index); }
};

int named_codes(const PdwEncoding* encoding) {
  int n = 0;
  for (const char* name : encoding->glyph_names) n += name != nullptr;
  return n;
}

std::string glyph(const PdwEncoding* encoding, int code) {
  const char* name = encoding->glyph_names[code];
  return name ? name : "<none>";
}

TEST(Encodings, BuiltInSlots) {
  Context context;
  struct Expect {
    const char* name;
    const char* pdf_name;
    int named;
  } expect[] = {{"WinAnsi", "WinAnsiEncoding", 224},
                {"MacRoman", "MacRomanEncoding", 208},
                {"EBCDIC", nullptr, 191}};
  // Slots 0 to 2 hold the built-in encodings, and slot 3, the first slot for loaded files, starts
  // empty. Every built-in carries a unicode table, and each named code must use the glyph list's
  // name for its value.
  for (int i = 0; i < 3; i++) {
    const PdwEncoding* encoding = context.slot(i);
    ASSERT_NE(encoding, nullptr);
    EXPECT_STREQ(encoding->name, expect[i].name);
    if (expect[i].pdf_name)
      EXPECT_STREQ(encoding->pdf_name, expect[i].pdf_name);
    else
      EXPECT_EQ(encoding->pdf_name, nullptr);
    EXPECT_EQ(named_codes(encoding), expect[i].named) << expect[i].name;
    ASSERT_NE(encoding->unicode, nullptr);
    // Every named code carries the glyph list's name for its value.
    for (int code = 0; code < 256; code++) {
      const char* name = encoding->glyph_names[code];
      if (name) {
        EXPECT_STREQ(pdw_unicode_to_glyph_name(context.ctx, encoding->unicode[code]), name);
      }
    }
  }
  EXPECT_EQ(context.slot(3), nullptr);
  const PdwEncoding* win = context.slot(0);
  const PdwEncoding* mac = context.slot(1);
  const PdwEncoding* ebcdic = context.slot(2);
  struct Code {
    const PdwEncoding* encoding;
    int code;
    unsigned unicode;
    const char* name;
  } codes[] = {
      {win, 0x20, 0x0020, "space"},
      {win, 0x80, 0x20AC, "Euro"},
      {win, 0x81, 0x2022, "bullet"},
      {win, 0x7F, 0x2022, "bullet"},
      {win, 0xA0, 0x0020, "space"},
      {win, 0xAD, 0x002D, "hyphen"},
      {win, 0xB5, 0x03BC, "mu"},
      {win, 0xE9, 0x00E9, "eacute"},
      {win, 0x27, 0x0027, "quotesingle"},
      {win, 0x1F, 0, "<none>"},
      {mac, 0xCA, 0x0020, "space"},
      {mac, 0xDB, 0x00A4, "currency"},
      {mac, 0xB5, 0x03BC, "mu"},
      {mac, 0xBD, 0, "<none>"},
      {mac, 0xF0, 0, "<none>"},
      {mac, 0x7F, 0, "<none>"},
      {mac, 0xDE, 0xFB01, "fi"},
      {mac, 0xA5, 0x2022, "bullet"},
      {ebcdic, 0xC1, 0x0041, "A"},
      {ebcdic, 0x41, 0x0020, "space"},
      {ebcdic, 0x60, 0x2212, "minus"},
      {ebcdic, 0xA0, 0x03BC, "mu"},
      {ebcdic, 0xB3, 0x02D9, "dotaccent"},
      {ebcdic, 0xCA, 0x002D, "hyphen"},
      {ebcdic, 0xFF, 0x009F, "<none>"},
  };
  for (const Code& c : codes) {
    EXPECT_EQ(c.encoding->unicode[c.code], c.unicode) << c.encoding->name << " " << c.code;
    EXPECT_EQ(glyph(c.encoding, c.code), c.name) << c.encoding->name << " " << c.code;
  }
}

TEST(Encodings, GlyphNameFileLoads) {
  Context context;
  // The name form: a glyph name, then a code in hex or decimal. A % starts a comment, and a
  // trailing backslash joins the next line, which turns "odd" and "name" into "oddname". The later
  // line for 0x41 replaces A with B, leaving 4 named codes.
  int slot = context.load(
      "% my encoding\n"
      "space 0x20\n"
      "A 65 % decimal\n"
      "  Euro 0x80\n"
      "\r\n"
      "odd\\\n"
      "name 0x81\n"
      "A 0x41\n"
      "B 0x41\n",
      "MyEncoding");
  ASSERT_EQ(slot, 3);
  const PdwEncoding* encoding = context.slot(3);
  EXPECT_STREQ(encoding->name, "MyEncoding");
  EXPECT_EQ(encoding->pdf_name, nullptr);
  EXPECT_EQ(encoding->unicode, nullptr);
  EXPECT_EQ(glyph(encoding, 0x20), "space");
  EXPECT_EQ(glyph(encoding, 0x80), "Euro");
  EXPECT_EQ(glyph(encoding, 0x81), "oddname");
  EXPECT_EQ(glyph(encoding, 0x41), "B");  // a later line for a code wins
  EXPECT_EQ(named_codes(encoding), 4);
  // A second file goes to the next free slot, 4.
  EXPECT_EQ(context.load("space 32\n", "Second", "second.enc"), 4);
}

TEST(Encodings, UnicodeFileLoads) {
  Context context;
  WriterErrors errors;
  std::string path = context.dir / "custom.enc";
  // The unicode form: a value, then a code. Names come from the glyph list, so 0x2126 at 0x41
  // becomes "Omega". This file yields two limit reports, for 0xE000, which has no name, and
  // 0x12345, which is above 0xFFFF.
  int slot = context.load(
      "0x0020 0x20\n"
      "0x20AC 128\n"
      "0x2126 0x41\n"
      "0x0000 1\n"
      "0xE000 2\n"
      "0x12345 3\n"
      "0x0041 0x42 trailing words are ignored\n");
  ASSERT_EQ(slot, 3);
  const PdwEncoding* encoding = context.slot(3);
  ASSERT_NE(encoding->unicode, nullptr);
  EXPECT_EQ(encoding->unicode[0x20], 0x20);
  EXPECT_EQ(glyph(encoding, 0x20), "space");
  EXPECT_EQ(encoding->unicode[128], 0x20AC);
  EXPECT_EQ(glyph(encoding, 128), "Euro");
  EXPECT_EQ(glyph(encoding, 0x41), "Omega");
  EXPECT_EQ(glyph(encoding, 0x42), "A");
  // Value 0: no name and no report. A value without a glyph name is
  // reported and kept; one above 0xFFFF is reported and stored as 0.
  EXPECT_EQ(glyph(encoding, 1), "<none>");
  EXPECT_EQ(encoding->unicode[2], 0xE000);
  EXPECT_EQ(glyph(encoding, 2), "<none>");
  EXPECT_TRUE(errors.has(PDW_ERR_LIMIT, "0xE000 " + path));
  EXPECT_EQ(encoding->unicode[3], 0);
  EXPECT_EQ(errors.count(PDW_ERR_LIMIT), 2);
}

TEST(Encodings, BadLinesFailAtTheirLineAndTakeNoSlot) {
  struct Case {
    const char* what;
    const char* text;
    int line;
  } cases[] = {
      {"code 256", "space 0x20\n\n% comment\nA 256\n", 2},
      {"code 0x100", "space 0x20\nA 0x100\n", 2},
      {"negative code", "A -1\n", 1},
      {"no code", "space 32\nA\n", 2},
      {"no number", "space 32\nA B\n", 2},
      {"unicode without code", "0x20 32\n0x41\n", 2},
      {"unicode code 256", "0x20 0x20\n0x41 256\n", 2},
      {"unicode line with a name", "0x20 32\nA 65\n", 2},
      {"lines after a continuation count once", "a \\\n32\nb 256\n", 2},
  };
  for (const Case& c : cases) {
    Context context;
    WriterErrors errors;
    std::string path = context.dir / "custom.enc";
    EXPECT_EQ(context.load(c.text), PDW_ENCODING_LOAD_FAILED) << c.what;
    EXPECT_TRUE(errors.has(PDW_ERR_IO, std::to_string(c.line) + " " + path)) << c.what;
    EXPECT_EQ(context.slot(3), nullptr) << c.what;
    EXPECT_EQ(context.load("space 32\n"), 3) << c.what;
  }
}

TEST(Encodings, MissingFileAndFullTable) {
  Context context;
  WriterErrors errors;
  std::string missing = context.dir / "absent.enc";
  EXPECT_EQ(pdw_load_encoding_file(context.ctx, missing.c_str(), "X"), PDW_ENCODING_LOAD_FAILED);
  EXPECT_TRUE(errors.has(PDW_ERR_IO, missing));
  sheaf_test::write_file(context.dir / "one.enc", "space 32\n");
  std::string one = context.dir / "one.enc";
  // Filling every free slot with the same file succeeds without a format report. The next load
  // finds the table full and fails with exactly one format report.
  for (int slot = 3; slot < PDW_ENCODING_SLOTS; slot++)
    ASSERT_EQ(pdw_load_encoding_file(context.ctx, one.c_str(), "E"), slot);
  EXPECT_EQ(errors.count(PDW_ERR_FORMAT), 0);
  EXPECT_EQ(pdw_load_encoding_file(context.ctx, one.c_str(), "Full"), PDW_ENCODING_LOAD_FAILED);
  EXPECT_EQ(errors.count(PDW_ERR_FORMAT), 1);
  // Freeing empties the loaded slots and keeps the built-in ones.
  pdw_free_encodings(context.ctx);
  EXPECT_EQ(context.slot(3), nullptr);
  EXPECT_EQ(context.slot(127), nullptr);
  EXPECT_STREQ(context.slot(0)->name, "WinAnsi");
  EXPECT_EQ(pdw_load_encoding_file(context.ctx, one.c_str(), "Again"), 3);
  EXPECT_EQ(pdw_encoding_at(context.ctx, -1), nullptr);
  EXPECT_EQ(pdw_encoding_at(context.ctx, 128), nullptr);
}

TEST(Encodings, DocumentStartAndEndFreeLoadedEncodings) {
  Context context;
  ASSERT_EQ(context.load("space 32\n"), 3);
  // Opening a document frees the encodings loaded before it. pdw_free_document does the same at
  // its end, while the built-in slots survive both.
  ASSERT_EQ(pdw_open_output(context.ctx, nullptr), 1);
  EXPECT_EQ(context.slot(3), nullptr);
  ASSERT_EQ(context.load("space 32\n"), 3);
  pdw_free_document(context.ctx);
  pdw_set_scope(context.ctx, PDW_SCOPE_OBJECT);
  EXPECT_EQ(context.slot(3), nullptr);
  EXPECT_STREQ(context.slot(2)->name, "EBCDIC");
  // Loaded outside a document: freed with the context.
  ASSERT_EQ(context.load("space 32\n"), 3);
}

// Both file forms are tried. First every prefix is loaded, from empty to one byte short of the
// whole file; then the whole file is loaded as many times again with three bytes corrupted. A
// prefix cut mid-line, such as "0x0020 0x", must still either take slot 3 or fail with
// PDW_ENCODING_LOAD_FAILED, never anything else.
TEST(Encodings, CorruptedFilesLoadOrFailCleanly) {
  const std::string good = "0x0020 0x20\n0x20AC 128 % c\n0x0041 0x41\\\n\n0x0042 66\n";
  const std::string names = "space 0x20\nEuro 128 % c\nA 0x41\\\n\nB 66\n";
  unsigned seed = 11;
  for (const std::string& base : {good, names}) {
    for (size_t i = 0; i < 2 * base.size(); i++) {
      std::string text = base.substr(0, i < base.size() ? i : base.size());
      if (i >= base.size()) {
        sheaf_test::corrupt_bytes(text, seed, 3);
      }
      Context context;
      int slot = context.load(text);
      EXPECT_TRUE(slot == 3 || slot == PDW_ENCODING_LOAD_FAILED);
    }
  }
}

}  // namespace
