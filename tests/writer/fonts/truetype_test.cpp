// TrueType and OpenType fonts from Debian's font files: loading (metrics,
// encodings, damaged files that must fail cleanly), the four shapes of
// their objects as qpdf and poppler read them (plain and encrypted), and
// subsets whose composite glyphs render like the whole font's.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/damage.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;
using sheaf_test::WriterErrors;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A context with an in-memory output, for loading fonts into entries.
struct MemoryContext {
  PdwContext* ctx = pdw_new();
  MemoryContext() { EXPECT_EQ(pdw_open_output(ctx, nullptr), 1); }
  ~MemoryContext() {
    size_t n = 0;
    pdw_output_data(ctx, &n);
    pdw_output_consume(ctx, n);
    pdw_delete(ctx);
  }
};

// Loads font bytes into a fresh entry; result as the loader's. The entry
// is freed when the holder goes.
struct LoadedFont {
  MemoryContext memory;
  PdwFontEntry entry;
  int ok = 0;
  LoadedFont(const std::string& bytes, int32_t encoding, int32_t embed) {
    memset(&entry, 0, sizeof entry);
    PdwContext* ctx = memory.ctx;
    pdw_reset_font_entry(ctx, &entry);
    entry.name = pdw_strdup_bytes(ctx, "Test");
    entry.font_data = (unsigned char*)pdw_alloc(ctx, bytes.size() ? bytes.size() : 1);
    memcpy(entry.font_data, bytes.data(), bytes.size());
    entry.font_data_size = bytes.size();
    entry.embed = embed;
    ok = pdw_fill_truetype_entry(ctx, &entry, "Test", encoding, embed);
  }
  ~LoadedFont() { pdw_free_font_entry(memory.ctx, &entry); }
};

uint32_t get_u32(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
         (uint32_t)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

uint32_t get_u16(const std::string& s, size_t at) {
  return (uint32_t)(unsigned char)s[at] << 8 | (unsigned char)s[at + 1];
}

void put_u32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (24 - 8 * i));
}

void put_u16(std::string& s, size_t at, uint32_t v) {
  s[at] = (char)(v >> 8);
  s[at + 1] = (char)v;
}

// Where the directory entry of a table lies in the font, or npos.
size_t directory_entry(const std::string& font, const char* tag) {
  size_t tables = get_u16(font, 4);
  for (size_t i = 0; i < tables; i++)
    if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
  return std::string::npos;
}

// The sum of a table's 32-bit words, the last one padded with zeros.
uint32_t table_checksum(const std::string& data) {
  uint32_t sum = 0;
  for (size_t at = 0; at < data.size(); at += 4) {
    std::string word = data.substr(at, 4);
    word.resize(4, '\0');
    sum += get_u32(word, 0);
  }
  return sum;
}

// A copy of a font whose loca table holds long offsets, made with short
// (16-bit) ones: the glyphs that short offsets reach stay, every later glyph
// becomes empty, and the tables are laid out anew behind the directory.
std::string short_loca_copy(const std::string& font) {
  const size_t tables = get_u16(font, 4);
  const size_t glyf = get_u32(font, directory_entry(font, "glyf") + 8);
  const size_t loca = get_u32(font, directory_entry(font, "loca") + 8);
  const size_t maxp = get_u32(font, directory_entry(font, "maxp") + 8);
  const size_t glyphs = get_u16(font, maxp + 4);
  std::string short_loca;
  uint32_t kept = 0;
  bool reached = true;
  for (size_t i = 0; i <= glyphs; i++) {
    uint32_t offset = get_u32(font, loca + 4 * i);
    reached = reached && offset <= 0x1FFFE && offset % 2 == 0;
    if (reached) kept = offset;
    short_loca += std::string{(char)(kept >> 9), (char)(kept >> 1)};
  }
  std::string out = font.substr(0, 12 + 16 * tables);
  size_t head = 0;
  for (size_t i = 0; i < tables; i++) {
    const size_t entry = 12 + 16 * i;
    const std::string tag = font.substr(entry, 4);
    std::string data = tag == "glyf" ? font.substr(glyf, kept)
                       : tag == "loca"
                           ? short_loca
                           : font.substr(get_u32(font, entry + 8), get_u32(font, entry + 12));
    if (tag == "head") {
      put_u32(data, 8, 0);   // checksum adjustment, set below
      put_u16(data, 50, 0);  // index to loc format: short
      head = out.size();
    }
    put_u32(out, entry + 4, table_checksum(data));
    put_u32(out, entry + 8, (uint32_t)out.size());
    put_u32(out, entry + 12, (uint32_t)data.size());
    out += data;
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  put_u32(out, head + 8, 0xB1B0AFBAu - table_checksum(out));
  return out;
}

// Offset of the Windows Unicode format 4 subtable of the font's cmap.
size_t unicode_cmap(const std::string& font) {
  size_t cmap = get_u32(font, directory_entry(font, "cmap") + 8);
  size_t count = get_u16(font, cmap + 2);
  for (size_t i = 0; i < count; i++) {
    size_t record = cmap + 4 + 8 * i;
    if (font[record + 1] == 3 && font[record + 3] == 1) return cmap + get_u32(font, record + 4);
  }
  return std::string::npos;
}

// One line of the shapes document: font, encoding, embed, the bytes shown
// and what pdffonts and pdftotext give back.
struct ShapeLine {
  const char* font;
  const char* encoding;
  int embed;
  const char* shown;
  const char* type;
  const char* pdf_encoding;
  const char* embedded_subset;  // pdffonts' emb and sub columns
  const char* text;
};

const ShapeLine kShapes[] = {
    {"DejaVuSans", "WinAnsi", 0, "DejaVu Sans plain: caf\xE9", "TrueType", "WinAnsi", "no  no",
     "DejaVu Sans plain: caf\xC3\xA9"},
    {"LiberationSans", "WinAnsi", 1, "Liberation whole: na\xEFve", "TrueType", "WinAnsi", "yes no",
     "Liberation whole: na\xC3\xAFve"},
    {"DejaVuSerif", "MacRoman", 1, "DejaVu Serif in MacRoman: \x8E", "TrueType", "MacRoman",
     "yes no", "DejaVu Serif in MacRoman: \xC3\xA9"},
    {"NimbusSans-Regular.otf", "WinAnsi", 1, "CFF embedded: \xC6", "Type 1C", "WinAnsi", "yes no",
     "CFF embedded: \xC3\x86"},
    {"NimbusSans-Bold.otf", "WinAnsi", 0, "CFF plain", "Type 1", "WinAnsi", "no  no", "CFF plain"},
    // U+1D538 lies beyond the BMP: its ToUnicode value is a surrogate pair.
    {"DejaVuSans", "Identity-H", 1, "Subset: \xCE\xA9 \xE2\x88\x91 \xC3\xA9 \xF0\x9D\x94\xB8",
     "CID TrueType", "Identity-H", "yes yes",
     "Subset: \xCE\xA9 \xE2\x88\x91 \xC3\xA9 \xF0\x9D\x94\xB8"},
    {"ipag", "WinAnsi", 0, "\x93\xFA\x96\x7B\x8C\xEA", "CID TrueType", "90ms-RKSJ-H", "no  no",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"UnDotum", "WinAnsi", 0, "\xC7\xD1\xB1\xB9\xBE\xEE", "CID TrueType", "KSCms-UHC-H", "no  no",
     "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
    {"UnDinaru", "WinAnsi", 1, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 subset", "CID TrueType",
     "Identity-H", "yes yes", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 subset"},
};

// Writes the shapes document; encrypt: RC4 128-bit with an empty user
// password, uncompressed.
void write_shapes(const std::string& out, bool encrypt) {
  PdwContext* ctx = pdw_create_file(out.c_str(), 16);
  ASSERT_NE(ctx, nullptr);
  if (encrypt) {
    pdw_set_deflate_level(ctx, 0);
    ASSERT_EQ(pdw_setup_encryption(ctx, PDW_ENCRYPTION_RC4, -4, 16, "owner", 5, nullptr, 0), 1);
  }
  pdw_begin_page(ctx, 400, 400, 0);
  float y = 370;
  for (const ShapeLine& line : kShapes) {
    int index = pdw_find_font(ctx, line.font, line.encoding, line.embed);
    ASSERT_GE(index, 0) << line.font;
    pdw_set_font(ctx, index, 12);
    pdw_show_text_at(ctx, line.shown, 10, y);
    y -= 30;
  }
  pdw_end_page(ctx);
  ASSERT_EQ(pdw_finish_file(ctx), 1);
}

// Checks the document as the readers see it.
void check_shapes(const std::string& out, const std::string& page) {
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  auto fonts = run_program({"pdffonts", out});
  ASSERT_EQ(fonts.exit_status, 0);
  std::string text = sheaf_test::page_text(out, 1);
  for (const ShapeLine& line : kShapes) {
    EXPECT_NE(text.find(line.text), std::string::npos) << line.text << "\n" << text;
    bool found = false;
    size_t at = 0;
    while (!found && (at = fonts.out.find('\n', at)) != std::string::npos) {
      std::string row = fonts.out.substr(at + 1, fonts.out.find('\n', at + 1) - at - 1);
      at++;
      found = row.find(std::string(" ") + line.type + " ") != std::string::npos &&
              row.find(std::string(" ") + line.pdf_encoding + " ") != std::string::npos &&
              row.find(std::string(" ") + line.embedded_subset + " ") != std::string::npos;
    }
    EXPECT_TRUE(found) << line.font << " " << line.encoding << "\n" << fonts.out;
  }
  auto rendered = run_program({"pdftoppm", "-r", "40", "-singlefile", out, page});
  EXPECT_EQ(rendered.exit_status, 0);
  EXPECT_EQ(rendered.err, "");
}

}  // namespace

class TrueTypeFonts : public FolderTest {};

TEST_F(TrueTypeFonts, EveryShapeReadsBack) {
  std::string out = path("shapes.pdf");
  write_shapes(out, false);
  check_shapes(out, path("shapes"));
  // Each subset has a tag of its own; its widths come from the font.
  std::string file = sheaf_test::read_file(path("shapes.pdf"));
  std::string plain = path("plain.pdf");
  ASSERT_EQ(run_program({"qpdf", "--qdf", "--object-streams=disable", out, plain}).exit_status, 0);
  std::string qdf = sheaf_test::read_file(plain);
  size_t first = qdf.find("+DejaVuSans"), second = qdf.find("+UnDinaru");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(qdf.substr(first - 6, 6), qdf.substr(second - 6, 6));
  EXPECT_NE(qdf.find("/W ["), std::string::npos);
  EXPECT_NE(qdf.find("beginbfchar"), std::string::npos);
}

// An encrypted, uncompressed document: the font programs and the ToUnicode
// maps are encrypted streams, the collection's strings encrypted strings.
TEST_F(TrueTypeFonts, EncryptedDocumentReadsBack) {
  std::string out = path("encrypted.pdf");
  write_shapes(out, true);
  check_shapes(out, path("encrypted"));
  std::string file = sheaf_test::read_file(out);
  EXPECT_EQ(file.find("beginbfchar"), std::string::npos);
  EXPECT_EQ(file.find("(Identity)"), std::string::npos);
  EXPECT_EQ(file.find("(Adobe)"), std::string::npos);
  EXPECT_EQ(file.find("glyf"), std::string::npos);
  std::string plain = path("plain.pdf");
  ASSERT_EQ(run_program({"qpdf", "--decrypt", "--stream-data=uncompress", out, plain}).exit_status,
            0);
  std::string decrypted = sheaf_test::read_file(plain);
  EXPECT_NE(decrypted.find("beginbfchar"), std::string::npos);
  EXPECT_NE(decrypted.find("/Ordering (Identity)"), std::string::npos);
  EXPECT_NE(decrypted.find("/Ordering (Japan1)"), std::string::npos);
  EXPECT_NE(decrypted.find("/Ordering (Korea1)"), std::string::npos);
}

// Accented letters of DejaVu Sans are composite glyphs: shown through a
// subset they render exactly as with the whole font embedded, whether its
// loca table holds long offsets (DejaVu's own) or short ones (a copy made
// here).
TEST_F(TrueTypeFonts, SubsetWithCompositeGlyphsRendersLikeTheWholeFont) {
  const std::string short_loca = path("ShortLoca.ttf"), resources = path("fonts.res");
  ASSERT_NO_THROW(
      sheaf_test::write_file(short_loca, short_loca_copy(sheaf_test::read_file(kDejaVuSans))));
  ASSERT_NO_THROW(sheaf_test::write_file(resources, ".\nFontOutline\nDejaVuSans==" + kDejaVuSans +
                                                        "\nShortLoca==" + short_loca + "\n.\n"));
  sheaf_test::ScopedEnvironment environment(PDW_RESOURCE_ENV, resources.c_str());
  const char* latin1 = "\xC0\xC9\xCE\xD5\xDC\xC5 \xE0\xE9\xEE\xF5\xFC\xE5 \xC7\xE7";
  const char* utf8 =
      "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC3\x85 \xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC"
      "\xC3\xA5 \xC3\x87\xC3\xA7";
  for (const std::string name : {"DejaVuSans", "ShortLoca"}) {
    SCOPED_TRACE(name);
    std::string pages[2];
    for (int subset = 0; subset < 2; subset++) {
      const std::string base = path(name + (subset ? "-subset" : "-whole"));
      const std::string out = base + ".pdf";
      PdwContext* ctx = pdw_create_file(out.c_str(), 14);
      ASSERT_NE(ctx, nullptr);
      pdw_begin_page(ctx, 300, 60, 0);
      int font = pdw_find_font(ctx, name.c_str(), subset ? "Identity-H" : "WinAnsi", 1);
      ASSERT_GE(font, 0);
      EXPECT_EQ(ctx->fonts.entries[font].tables->head->index_to_loc_format,
                name == "ShortLoca" ? 0 : 1);
      pdw_set_font(ctx, font, 24);
      pdw_show_text_at(ctx, subset ? utf8 : latin1, 8, 20);
      // The subset holds the pairs' glyphs and the composites' components.
      if (subset) {
        EXPECT_EQ(ctx->fonts.entries[font].pair_count, 16);
      }
      PdwText program;
      pdw_text_init(&program);
      if (subset) {
        ASSERT_EQ(pdw_build_truetype_subset(ctx, &ctx->fonts.entries[font], &program), 1);
        std::string bytes(program.data, program.length);
        size_t maxp = get_u32(bytes, directory_entry(bytes, "maxp") + 8);
        size_t glyphs = get_u16(bytes, maxp + 4);
        EXPECT_GT(glyphs, 16u);
      }
      pdw_text_free(ctx, &program);
      pdw_end_page(ctx);
      ASSERT_EQ(pdw_finish_file(ctx), 1);
      auto r = run_program({"pdftoppm", "-r", "100", "-gray", "-singlefile", out, base});
      ASSERT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "");
      pages[subset] = sheaf_test::read_file(base + ".pgm");
    }
    ASSERT_GT(pages[0].size(), 1000u);
    EXPECT_TRUE(pages[0] == pages[1]);
    EXPECT_NE(sheaf_test::page_text(path(name + "-subset.pdf"), 1).find(utf8), std::string::npos);
  }
}

// Values from the font's tables, scaled to 1000 units per em.
TEST(TrueTypeLoad, MetricsWidthsAndEncodings) {
  std::string font = sheaf_test::read_file(kDejaVuSans);
  WriterErrors errors;
  LoadedFont sans(font, 0, 0);
  ASSERT_EQ(sans.ok, 1);
  EXPECT_EQ(sans.entry.type, PDW_FONT_TRUETYPE);
  EXPECT_STREQ(sans.entry.postscript_name, "DejaVuSans");
  EXPECT_STREQ(sans.entry.encoding_scheme, PDW_SCHEME_STANDARD);
  EXPECT_EQ(sans.entry.charset, PDW_CHARSET_ANSI);
  EXPECT_EQ(sans.entry.stem_v, 87);  // weight 400
  EXPECT_EQ(sans.entry.widths['A'], 1401 * 1000 / 2048);
  EXPECT_EQ(sans.entry.widths[' '], 651 * 1000 / 2048);
  EXPECT_EQ(sans.entry.ascent, 760);    // typo ascender 1556
  EXPECT_EQ(sans.entry.descent, -240);  // typo descender -492
  // yMin scaled and rounded half away from zero.
  int16_t y_min =
      (int16_t)(get_u32(font, get_u32(font, directory_entry(font, "head") + 8) + 38) >> 16);
  EXPECT_LT(y_min, 0);
  EXPECT_EQ(sans.entry.bbox[1], (float)(int)(y_min * 1000.0 / 2048 - 0.5));
  // A Unicode font asked for in its own encoding takes the first built-in
  // one, reported.
  LoadedFont builtin(font, PDW_FONT_ENCODING_BUILTIN, 0);
  ASSERT_EQ(builtin.ok, 1);
  EXPECT_EQ(builtin.entry.encoding, 0);
  EXPECT_TRUE(errors.count(PDW_ERR_LIMIT) > 0);
  LoadedFont otf(sheaf_test::read_file(kNimbusOtf), 0, 1);
  ASSERT_EQ(otf.ok, 1);
  EXPECT_EQ(otf.entry.type, PDW_FONT_OPENTYPE_CFF);
  EXPECT_GT(otf.entry.program_length, 1000u);
  // A CFF font cannot be subset: asked for with Identity-H it is refused.
  LoadedFont otf_identity(sheaf_test::read_file(kNimbusOtf), PDW_FONT_ENCODING_IDENTITY, 1);
  EXPECT_EQ(otf_identity.ok, 0);
  // The Korean face claims the Korean character set.
  LoadedFont korean(sheaf_test::read_file("/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf"), 0,
                    0);
  ASSERT_EQ(korean.ok, 1);
  EXPECT_EQ(korean.entry.charset, PDW_CHARSET_HANGUL);
}

// Asking again for a TrueType font by the name it was found under gives
// the same entry.
TEST(TrueTypeLoad, SameNameFindsTheSameEntry) {
  MemoryContext memory;
  int first = pdw_find_font(memory.ctx, "DejaVuSans", "WinAnsi", 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(pdw_find_font(memory.ctx, "DejaVuSans", "WinAnsi", 0), first);
  int subset = pdw_find_font(memory.ctx, "DejaVuSans", "Identity-H", 1);
  EXPECT_NE(subset, first);
  EXPECT_EQ(pdw_find_font(memory.ctx, "DejaVuSans", "Identity-H", 1), subset);
}

// Damaged fonts fail the load with a report (or load, when the damage
// misses what is read), never reading outside the data.
TEST(TrueTypeLoad, DamagedFontsFailCleanly) {
  const std::string font = sheaf_test::read_file(kDejaVuSans);
  WriterErrors errors;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::string& f) { f.clear(); }},
      {"directory cut", [](std::string& f) { f.resize(40); }},
      {"tables cut", [](std::string& f) { f.resize(f.size() / 2); }},
      {"table past the end",
       [](std::string& f) { put_u32(f, directory_entry(f, "hmtx") + 8, 0x7FFFFFF0); }},
      {"table longer than the file",
       [](std::string& f) { put_u32(f, directory_entry(f, "loca") + 12, 0xFFFFFFF0); }},
      {"more tables than listed", [](std::string& f) { put_u16(f, 4, 0xFFFF); }},
      {"no hmtx", [](std::string& f) { f.replace(directory_entry(f, "hmtx"), 4, "xxxx"); }},
      {"no head", [](std::string& f) { f.replace(directory_entry(f, "head"), 4, "xxxx"); }},
      {"0 units per em",
       [](std::string& f) { put_u16(f, get_u32(f, directory_entry(f, "head") + 8) + 18, 0); }},
      {"long metrics beyond the glyphs",
       [](std::string& f) { put_u16(f, get_u32(f, directory_entry(f, "hhea") + 8) + 34, 0xFFFF); }},
      {"cmap index out of range",
       [](std::string& f) {
         size_t sub = unicode_cmap(f);
         size_t segments = get_u16(f, sub + 6) / 2;
         // The first segment's range offset points far past the array.
         put_u16(f, sub + 16 + 6 * segments, 0xFFF0);
       }},
      {"cmap subtable beyond its table",
       [](std::string& f) {
         put_u32(f, get_u32(f, directory_entry(f, "cmap") + 8) + 8, 0x7FFFFFFF);
       }},
  };
  for (const Case& c : cases) {
    std::string damaged = font;
    c.damage(damaged);
    LoadedFont loaded(damaged, 0, 1);
    EXPECT_EQ(loaded.ok, 0) << c.name;
    EXPECT_TRUE(errors.count(PDW_ERR_IO) > 0) << c.name;
  }
  // Random damage, and cuts at many lengths: whatever loads also subsets.
  unsigned seed = 20;
  for (int round = 0; round < 60; round++) {
    std::string damaged = font;
    if (round % 2)
      damaged.resize((size_t)round * 9973 % font.size());
    else
      sheaf_test::corrupt_bytes(damaged, seed, 40, 4096);
    LoadedFont loaded(damaged, PDW_FONT_ENCODING_IDENTITY, 1);
    if (!loaded.ok) continue;
    PdwText codes, program;
    pdw_text_init(&codes);
    pdw_text_init(&program);
    pdw_encode_unicode_text(loaded.memory.ctx, &loaded.entry, "Aé€Ω", 9, &codes);
    pdw_build_truetype_subset(loaded.memory.ctx, &loaded.entry, &program);
    pdw_text_free(loaded.memory.ctx, &codes);
    pdw_text_free(loaded.memory.ctx, &program);
  }
}
