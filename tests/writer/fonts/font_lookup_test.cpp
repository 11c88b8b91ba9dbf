// The font table and font lookup: the built-in metrics of the 14 standard
// fonts against Adobe's AFM files, entries found again or made anew by name
// and encoding, metrics files found through the resource configuration,
// multiple master names, CID-keyed fonts and their CMaps by PDF version,
// the table's growth, and the requests that find nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using sheaf_test::ScopedEnvironment;
using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

const char* const kCoreJar = "/usr/share/java/pdfbox2.jar";
const char* const kCoreFolder = "org/apache/pdfbox/resources/afm";
const char* const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// A document in memory of the given PDF version.
struct Doc {
  PdwContext* ctx = pdw_new();
  explicit Doc(int version = 14) {
    pdw_set_version(ctx, version);
    EXPECT_EQ(pdw_open_output(ctx, nullptr), 1);
  }
  ~Doc() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
  const PdwFontEntry& entry(int index) const { return ctx->fonts.entries[index]; }
};

}  // namespace

// Every core row equals what the AFM reader makes of Adobe's file, but for
// the underline values (-100 and 50 in every row) and the flags, which the
// rows give by family.
TEST(FontLookup, CoreRowsMatchAdobeMetrics) {
  TempFolder folder;
  auto unzip = sheaf_test::run_program({"/usr/bin/unzip", "-q", "-o", kCoreJar,
                                        std::string(kCoreFolder) + "/*.afm", "-d", folder.path()});
  ASSERT_EQ(unzip.exit_status, 0) << unzip.err;
  for (const PdwCoreFontRow& row : pdw_core_fonts) {
    Doc doc;
    PdwFontEntry core{}, afm{};
    ASSERT_EQ(pdw_load_core_font_metrics(doc.ctx, &core, row.name, row.encoding), 1) << row.name;
    std::string path = folder / (std::string(kCoreFolder) + "/" + row.name + ".afm");
    ASSERT_EQ(pdw_load_afm_font(doc.ctx, &afm, row.name, row.encoding, path.c_str()), 1);
    for (int code = 0; code < 256; code++)
      ASSERT_EQ(core.widths[code], afm.widths[code]) << row.name << " code " << code;
    for (int i = 0; i < 4; i++) EXPECT_EQ(core.bbox[i], afm.bbox[i]) << row.name;
    EXPECT_EQ(core.italic_angle, afm.italic_angle) << row.name;
    EXPECT_EQ(core.fixed_pitch, afm.fixed_pitch) << row.name;
    EXPECT_EQ(core.stem_v, afm.stem_v) << row.name;
    EXPECT_EQ(core.stem_h, afm.stem_h) << row.name;
    bool symbolic = core.encoding == PDW_FONT_ENCODING_BUILTIN;
    if (!symbolic) {
      EXPECT_EQ(core.cap_height, afm.cap_height) << row.name;
      EXPECT_EQ(core.x_height, afm.x_height) << row.name;
      EXPECT_EQ(core.ascent, afm.ascent) << row.name;
      EXPECT_EQ(core.descent, afm.descent) << row.name;
    }
    EXPECT_STREQ(core.encoding_scheme, afm.encoding_scheme) << row.name;
    EXPECT_EQ(core.underline_position, -100);
    EXPECT_EQ(core.underline_thickness, 50);
    EXPECT_EQ(core.collection, PDW_COLLECTION_NONE);
    EXPECT_EQ(core.flags & PDW_FONT_FLAG_SYMBOLIC, symbolic ? PDW_FONT_FLAG_SYMBOLIC : 0);
    EXPECT_EQ(core.flags & PDW_FONT_FLAG_ITALIC, core.italic_angle < 0 ? PDW_FONT_FLAG_ITALIC : 0);
    pdw_free_font_entry(doc.ctx, &core);
    pdw_free_font_entry(doc.ctx, &afm);
  }
  // Codes without a glyph take the space's width; the codes WinAnsi maps to
  // the bullet take the bullet's.
  const PdwCoreFontRow& times = pdw_core_fonts[12];
  ASSERT_STREQ(times.name, "Times-Roman");
  EXPECT_EQ(times.widths[0], 250);
  for (int code : {127, 129, 141, 143, 144, 157}) EXPECT_EQ(times.widths[code], 350) << code;
  EXPECT_EQ(times.metrics.stem_v, 84);
}

TEST(FontLookup, EntriesByNameAndEncoding) {
  Doc doc;
  WriterErrors errors;
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "WinAnsi", 1), -1);  // no program to embed
  EXPECT_EQ(doc.ctx->fonts.count, 0);
  int helvetica = pdw_find_font(doc.ctx, "Helvetica", "WinAnsi", 0);
  EXPECT_EQ(helvetica, 0);
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "1252", 0), helvetica);     // the alias
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "WinAnsi", 1), helvetica);  // found as it is
  EXPECT_EQ(pdw_find_font(doc.ctx, "Symbol", "builtin", 0), 1);
  EXPECT_EQ(doc.entry(1).encoding, PDW_FONT_ENCODING_BUILTIN);
  EXPECT_EQ(doc.entry(1).flags, PDW_FONT_FLAG_SYMBOLIC);
  // The text fonts have core metrics in slot 0 only; the symbol fonts in
  // their own encoding only. No metrics file has those names.
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "builtin", 0), -1);
  EXPECT_EQ(pdw_find_font(doc.ctx, "Symbol", "WinAnsi", 0), -1);
  EXPECT_EQ(pdw_find_font(doc.ctx, "helvetica", "WinAnsi", 0), -1);
  EXPECT_EQ(doc.ctx->fonts.count, 2);
  EXPECT_EQ(errors.count(PDW_ERR_STATE), 4);

  // Arguments that cannot name a font.
  EXPECT_EQ(pdw_find_font(doc.ctx, "", "WinAnsi", 0), -1);
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "", 0), -1);
  EXPECT_EQ(pdw_find_font(doc.ctx, nullptr, "WinAnsi", 0), -1);
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "WinAnsi", 2), -1);
  EXPECT_EQ(pdw_find_font(nullptr, "Helvetica", "WinAnsi", 0), -1);
  errors.clear();
  EXPECT_EQ(pdw_find_font(doc.ctx, "Helvetica", "NoSuchEncoding", 0), -1);
  EXPECT_TRUE(errors.has(PDW_ERR_STATE, "encoding NoSuchEncoding not found"));
}

// A text font in the system code page (SHEAF_CODEPAGE): an encoding of the
// code page's own glyph names, and each code measured by its glyph's width
// in Adobe's AFM file, a character that the font has no glyph for by the
// width of "?", as which it is shown; Windows-1252 stays the built-in
// encoding.
TEST(FontLookup, TextFontsInTheSystemCodePage) {
  TempFolder folder;
  auto unzip = sheaf_test::run_program({"/usr/bin/unzip", "-q", "-o", kCoreJar,
                                        std::string(kCoreFolder) + "/*.afm", "-d", folder.path()});
  ASSERT_EQ(unzip.exit_status, 0) << unzip.err;
  struct Glyph {
    int code;
    const char* name;
  };
  // Names of 64 bytes or more that iconv takes: blanks after the name, a
  // long list of suffixes.
  const std::string padded = "ISO-8859-2" + std::string(60, ' ');
  const std::string suffixes = "CP1250//TRANSLIT,IGNORE,TRANSLIT,IGNORE,TRANSLIT,IGNORE,TRANSLIT";
  const struct {
    const char* code_page;
    std::vector<Glyph> glyphs;  // codes and the glyphs the code page gives them
  } cases[] = {
      {"ISO-8859-2", {{0xBB, "tcaron"}, {0xF9, "uring"}, {0xA4, "currency"}}},
      {"ISO-8859-15", {{0xA4, "Euro"}, {0xBD, "oe"}}},
      {"CP1250", {{0x8A, "Scaron"}}},
      {"ISO-8859-7", {{0xC1, "Alpha"}, {0xF9, "omega"}, {0xA3, "sterling"}}},
      {"CP1251", {{0xC0, "afii10017"}, {0x80, "afii10051"}}},
      {padded.c_str(), {{0xBB, "tcaron"}, {0xA3, "Lslash"}}},
      {suffixes.c_str(), {{0x8A, "Scaron"}, {0xA3, "Lslash"}}},
  };
  for (const auto& c : cases) {
    ScopedEnvironment code_page("SHEAF_CODEPAGE", c.code_page);
    Doc doc;
    pdw_reset_page_defaults(doc.ctx, 0);
    EXPECT_STREQ(doc.ctx->page_defaults.encoding, c.code_page);
    for (const char* name : {"Times-Roman", "Helvetica-Bold", "Courier"}) {
      int font = pdw_find_font(doc.ctx, name, doc.ctx->page_defaults.encoding, 0);
      ASSERT_GE(font, 0) << c.code_page << " " << name;
      const PdwEncoding* encoding = pdw_encoding_at(doc.ctx, doc.entry(font).encoding);
      ASSERT_NE(encoding, nullptr);
      EXPECT_EQ(encoding->pdf_name, nullptr);  // written with its differences
      for (const Glyph& glyph : c.glyphs)
        EXPECT_STREQ(encoding->glyph_names[glyph.code], glyph.name) << c.code_page;
      EXPECT_EQ(encoding->glyph_names[0x0A], nullptr);
      EXPECT_STREQ(encoding->glyph_names['A'], "A");
      EXPECT_STREQ(encoding->glyph_names[' '], "space") << c.code_page;
      // Every named code has the width of its glyph in the AFM file, or of
      // "?" when the file has no such glyph.
      std::string afm =
          sheaf_test::read_file(folder / (std::string(kCoreFolder) + "/" + name + ".afm"));
      for (int code = 0; code < 256; code++) {
        const char* glyph = encoding->glyph_names[code];
        if (!glyph) continue;
        size_t at = afm.find(std::string(" N ") + glyph + " ;");
        const bool held = at != std::string::npos;
        EXPECT_STREQ(pdw_core_code_glyph(encoding, code), held ? glyph : "question")
            << c.code_page << " " << glyph;
        if (!held) at = afm.find(" N question ;");
        ASSERT_NE(at, std::string::npos) << name << " " << glyph;
        size_t wx = afm.rfind("WX ", at);
        EXPECT_EQ(doc.entry(font).widths[code], std::stoi(afm.substr(wx + 3)))
            << c.code_page << " " << name << " " << glyph;
      }
      // The same font is found again in the same slot.
      EXPECT_EQ(pdw_find_font(doc.ctx, name, c.code_page, 0), font);
    }
  }
  // A code without a character (a control code, one that the code page
  // leaves out) shows no glyph and has the width of the space.
  {
    ScopedEnvironment code_page("SHEAF_CODEPAGE", "ISO-8859-7");
    Doc doc;
    int font = pdw_find_font(doc.ctx, "Helvetica", "ISO-8859-7", 0);
    ASSERT_GE(font, 0);
    const PdwEncoding* encoding = pdw_encoding_at(doc.ctx, doc.entry(font).encoding);
    EXPECT_EQ(pdw_core_code_glyph(encoding, 0x0A), nullptr);
    EXPECT_EQ(pdw_core_code_glyph(encoding, 0xFF), nullptr);
    EXPECT_EQ(doc.entry(font).widths[0xFF], 278);
  }
  for (const char* windows : {"", "WINDOWS-1252", "CP1252", "no-such-code-page"}) {
    ScopedEnvironment code_page("SHEAF_CODEPAGE", windows);
    Doc doc;
    pdw_reset_page_defaults(doc.ctx, 0);
    EXPECT_STREQ(doc.ctx->page_defaults.encoding, "1252") << windows;
  }
}

// A code page that text cannot be drawn in (not 8-bit, or ASCII not as
// itself) is refused by the font lookup with a report naming it; an unknown
// name is no code page (the conversions fall back to Windows-1252).
TEST(FontLookup, CodePagesThatTextCannotBeDrawnInAreRefused) {
  WriterErrors errors;
  const std::string padded = "UTF-16" + std::string(70, ' ');  // a name of 64 bytes or more
  for (const std::string& refused : std::vector<std::string>{
           "UTF-8", "UTF-16", "UCS-4", "SHIFT_JIS", "IBM1047", "UTF-7", padded}) {
    ScopedEnvironment code_page("SHEAF_CODEPAGE", refused.c_str());
    Doc doc;
    pdw_reset_page_defaults(doc.ctx, 0);
    errors.clear();
    EXPECT_EQ(pdw_find_font(doc.ctx, "Times-Roman", doc.ctx->page_defaults.encoding, 0), -1)
        << refused;
    EXPECT_TRUE(errors.has(PDW_ERR_STATE, std::string("code page ") + refused +
                                              " is not an 8-bit code page that keeps ASCII"))
        << refused;
    EXPECT_EQ(doc.ctx->fonts.count, 0) << refused;
  }
}

// Metrics files of the resource configuration that the build writes beside
// the tests: the URW fonts.
TEST(FontLookup, MetricsFilesThroughTheResourceConfiguration) {
  Doc doc;
  int win = pdw_find_font(doc.ctx, "NimbusSans-Regular", "WinAnsi", 0);
  int mac = pdw_find_font(doc.ctx, "NimbusSans-Regular", "MacRoman", 0);
  ASSERT_GE(win, 0);
  ASSERT_GE(mac, 0);
  EXPECT_NE(win, mac);
  EXPECT_EQ(pdw_find_font(doc.ctx, "NimbusSans-Regular", "MacRoman", 0), mac);
  // 0x8E is e acute in Mac Roman and Z caron in WinAnsi.
  EXPECT_EQ(doc.entry(win).widths[0x8E], 611);
  EXPECT_EQ(doc.entry(mac).widths[0x8E], 556);
  EXPECT_EQ(doc.entry(win).font_file, nullptr);

  int embedded = pdw_find_font(doc.ctx, "NimbusRoman-Bold", "WinAnsi", 1);
  ASSERT_GE(embedded, 0);
  EXPECT_EQ(doc.entry(embedded).embed, 1);
  EXPECT_EQ(std::string(doc.entry(embedded).font_file),
            std::string(kUrwFolder) + "/NimbusRoman-Bold.t1");
  EXPECT_EQ(doc.entry(embedded).flags & PDW_FONT_FLAG_FORCE_BOLD, PDW_FONT_FLAG_FORCE_BOLD);
}

// Multiple master instances: the loaders see the name cut after "MM"; the
// entry keeps the whole name; such a font cannot be embedded.
TEST(FontLookup, MultipleMasterNames) {
  TempFolder folder;
  sheaf_test::write_file(folder / "fonts.res", ".\nFontAFM\nSansMM=" + std::string(kUrwFolder) +
                                                   "/NimbusSans-Regular.afm\n.\n");
  ScopedEnvironment resources(PDW_RESOURCE_ENV, (folder / "fonts.res").c_str());
  Doc doc;
  WriterErrors errors;
  EXPECT_EQ(pdw_find_font(doc.ctx, "SansMM_400_300", "WinAnsi", 1), -1);
  EXPECT_EQ(doc.ctx->fonts.count, 0);
  int index = pdw_find_font(doc.ctx, "SansMM_400_300", "WinAnsi", 0);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(doc.entry(index).name, "SansMM_400_300");
  EXPECT_EQ(doc.entry(index).widths['a'], 556);
  EXPECT_EQ(pdw_find_font(doc.ctx, "SansMM_400_300", "WinAnsi", 0), index);
  // The AFM's own name differs from the key: reported, and a request by
  // that key alone loads it again (the entry took the file's name).
  int again = pdw_find_font(doc.ctx, "SansMM", "WinAnsi", 0);
  EXPECT_EQ(again, 1);
  EXPECT_STREQ(doc.entry(again).name, "NimbusSans-Regular");
  EXPECT_EQ(pdw_find_font(doc.ctx, "SansMM", "WinAnsi", 0), 2);
  EXPECT_GE(errors.count(PDW_ERR_LIMIT), 2);
}

// A CID-keyed font raises the document's version to PDF 1.3, or to its
// CMap's when that is later. A header already taken from memory cannot say
// a higher version: the font is refused before any entry or object number
// is made.
TEST(FontLookup, CidFontsByCMapAndVersion) {
  struct Row {
    int version;
    bool header_taken;
    const char* font;
    const char* cmap;
    bool found;
    int version_after;
  } rows[] = {
      {12, false, "HeiseiMin-W3", "H", true, 13},
      {10, false, "STSong-Light", "GBK-EUC-H", true, 13},
      {13, false, "STSong-Light", "GBKp-EUC-H", true, 14},  // a CMap of PDF 1.4
      {16, false, "STSong-Light", "GBKp-EUC-H", true, 16},
      {12, true, "HeiseiMin-W3", "H", false, 12},
      {13, true, "STSong-Light", "GBKp-EUC-H", false, 13},
      {13, true, "STSong-Light", "GBK-EUC-H", true, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.font) + " " + row.cmap + ", version " +
                 std::to_string(row.version) + (row.header_taken ? ", header taken" : ""));
    Doc doc(row.version);
    if (row.header_taken) {
      size_t n = 0;
      pdw_output_data(doc.ctx, &n);
      pdw_output_consume(doc.ctx, n);
    }
    WriterErrors errors;
    int32_t objects = pdw_object_count(doc.ctx);
    int index = pdw_find_font(doc.ctx, row.font, row.cmap, 0);
    EXPECT_EQ(index >= 0, row.found) << index;
    EXPECT_EQ(doc.ctx->version, row.version_after);
    EXPECT_EQ(doc.ctx->fonts.count, row.found ? 1 : 0);
    EXPECT_EQ(pdw_object_count(doc.ctx), objects + (row.found ? 1 : 0));
    EXPECT_EQ(errors.count(PDW_ERR_STATE), row.found ? 0 : 1);
  }
  Doc doc;
  WriterErrors errors;
  int japanese = pdw_find_font(doc.ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
  ASSERT_EQ(japanese, 0);
  const PdwFontEntry& e = doc.entry(japanese);
  EXPECT_EQ(e.type, PDW_FONT_CID);
  EXPECT_EQ(e.encoding, PDW_FONT_ENCODING_CID);
  EXPECT_EQ(e.collection, 2);
  EXPECT_STREQ(e.encoding_scheme, "UniJIS-UCS2-H");
  EXPECT_EQ(e.ascent, 723);
  EXPECT_EQ(e.flags, 6);
  EXPECT_EQ(pdw_find_font(doc.ctx, "HeiseiMin-W3", "UniJIS-UCS2-H", 0), japanese);
  EXPECT_EQ(pdw_find_font(doc.ctx, "HeiseiMin-W3", "UniJIS-UCS2-V", 0), 1);
  // Font names of the table match in any case; the entry keeps the name asked.
  int korean = pdw_find_font(doc.ctx, "hysmyeongjo-medium", "UniKS-UCS2-H", 0);
  ASSERT_EQ(korean, 2);
  EXPECT_EQ(doc.entry(korean).collection, 3);
  EXPECT_STREQ(doc.entry(korean).name, "hysmyeongjo-medium");
  EXPECT_TRUE(errors.reports().empty());
  // A known font whose collection does not fit the CMap: reported, kept.
  int mixed = pdw_find_font(doc.ctx, "HeiseiMin-W3", "UniKS-UCS2-H", 0);
  ASSERT_EQ(mixed, 3);
  EXPECT_TRUE(errors.has(PDW_ERR_RANGE, "UniKS-UCS2-H HeiseiMin-W3"));
  EXPECT_EQ(doc.entry(mixed).collection, 2);
  // The identity CMaps fit every font; a font the table does not know
  // takes the CMap's collection.
  errors.clear();
  EXPECT_EQ(doc.entry(pdw_find_font(doc.ctx, "MSung-Light", "Identity-H", 0)).collection, 1);
  int unknown = pdw_find_font(doc.ctx, "SomeMincho", "UniJIS-UCS2-H", 0);
  ASSERT_GE(unknown, 0);
  EXPECT_EQ(doc.entry(unknown).collection, 2);
  EXPECT_EQ(doc.entry(unknown).ascent, 857);
  EXPECT_TRUE(errors.reports().empty());
}

TEST(FontLookup, TheTableDoublesAndKeepsItsIndices) {
  Doc doc;
  std::vector<std::string> names;
  for (const PdwCoreFontRow& row : pdw_core_fonts) {
    int index = pdw_find_font(doc.ctx, row.name,
                              row.encoding == PDW_FONT_ENCODING_BUILTIN ? "builtin" : "WinAnsi", 0);
    ASSERT_EQ(index, (int)names.size());
    names.push_back(row.name);
  }
  for (const char* cmap : {"UniJIS-UCS2-H", "UniJIS-UCS2-V", "H"}) {
    ASSERT_EQ(pdw_find_font(doc.ctx, "HeiseiKakuGo-W5", cmap, 0), (int)names.size());
    names.push_back("HeiseiKakuGo-W5");
  }
  EXPECT_EQ(doc.ctx->fonts.count, 17);
  EXPECT_EQ(doc.ctx->fonts.capacity, 32);
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(doc.entry((int)i).name, names[i]);
  // Every entry reserved its own object.
  for (size_t i = 1; i < names.size(); i++)
    EXPECT_EQ(doc.entry((int)i).object_number, doc.entry((int)i - 1).object_number + 1);
}

TEST(FontLookup, CurrentFontAndInstalledFonts) {
  Doc doc;
  WriterErrors errors;
  EXPECT_EQ(pdw_get_current_font(doc.ctx), -1);
  EXPECT_EQ(pdw_get_font_size(doc.ctx), 0);
  EXPECT_EQ(errors.count(PDW_ERR_STATE), 2);
  EXPECT_EQ(pdw_get_current_font(nullptr), 0);
  // An installed font by its name; one that is not installed counts nothing.
  EXPECT_EQ(pdw_load_system_font(doc.ctx, "DejaVu Sans", 0), 0);
  EXPECT_EQ(pdw_load_system_font(doc.ctx, "Nonexistent Sans", 0), -1);
  EXPECT_EQ(doc.ctx->fonts.count, 1);
  // A font already in the table is found by its name alone.
  pdw_find_font(doc.ctx, "Courier", "WinAnsi", 0);
  EXPECT_EQ(pdw_load_system_font(doc.ctx, "Courier", 1), 1);
}
