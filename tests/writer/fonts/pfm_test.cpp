// The PFM reader, over files that the tests build: the header fields, the
// extent table and font name read back; refused, truncated and lying files.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/damage.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

// The fields of a PFM file that the builder fills; the rest stays zero.
struct Pfm {
  unsigned version = 0x0100;
  unsigned ascent = 718;
  unsigned italic = 0;
  unsigned weight = 400;
  unsigned charset = 0;
  unsigned pitch_and_family = 0x21;  // swiss
  unsigned max_width = 1015;
  unsigned first = 32;
  // The codes from first to last, inclusive, get one entry each from widths, so widths should hold
  // last - first + 1 values: 3 for 32..34.
  unsigned last = 34;
  std::vector<unsigned> widths = {278, 278, 355};
  std::string name = "TestFont";
  bool name_terminated = true;
  int cap_height = 718;
  int x_height = 523;
  int descent = 207;  // etmLowerCaseDescent, positive
  int slant = 0;
  int underline_offset = 100;
  int underline_width = 50;
  const char* device = "PostScript";
  // Offsets written into the header; 0 places the part after the header.
  long extent_at = 0;
  long name_at = 0;

  // The file's bytes: the fixed header, the device and face names, the
  // extent table, then the font name.
  std::string build() const {
    // A 210-byte header that starts all zero; u16 and u32 write little-endian, low byte first.
    std::string b(210, '\0');
    auto u16 = [&b](size_t at, unsigned v) {
      b[at] = (char)(v & 0xFF);
      b[at + 1] = (char)((v >> 8) & 0xFF);
    };
    auto u32 = [&](size_t at, unsigned long v) {
      u16(at, (unsigned)(v & 0xFFFF));
      u16(at + 2, (unsigned)((v >> 16) & 0xFFFF));
    };
    u16(0, version);
    u16(74, ascent);
    b[80] = (char)italic;
    u16(83, weight);
    b[85] = (char)charset;
    b[90] = (char)pitch_and_family;
    u16(93, max_width);
    b[95] = (char)first;
    b[96] = (char)last;
    // The device name is copied to offset 199 inside the header. "PostScript" takes 10 of the 11
    // bytes up to offset 210, and the last byte stays zero as its terminator.
    u32(101, 199);  // dfDevice
    u16(161, (unsigned)cap_height);
    u16(163, (unsigned)x_height);
    u16(167, (unsigned)descent);
    u16(169, (unsigned)slant);
    u16(179, (unsigned)underline_offset);
    u16(181, (unsigned)underline_width);
    memcpy(&b[199], device, strlen(device));
    // The face name starts right after the header, at offset 210, and "Test Face" with its NUL
    // ends at 220.
    u32(105, b.size());  // dfFace
    b += "Test Face";
    b += '\0';
    // By default the extent table starts at 220. Each width takes two bytes, so the default three
    // widths end at 226, where the font name goes.
    u32(123, extent_at ? extent_at : b.size());
    for (unsigned w : widths) {
      b += (char)(w & 0xFF);
      b += (char)((w >> 8) & 0xFF);
    }
    u32(139, name_at ? name_at : b.size());
    b += name;
    if (name_terminated) b += '\0';
    return b;
  }
};

// Owns the writer context, one font entry and the temp file. The destructor frees the entry before
// deleting the context that the free call is given.
struct Context {
  PdwContext* ctx = pdw_new();
  PdwFontEntry entry{};
  TempFolder dir;
  std::string path = dir / "test.pfm";
  WriterErrors errors;
  ~Context() {
    pdw_free_font_entry(ctx, &entry);
    pdw_delete(ctx);
  }
  // Each load rewrites the file, frees whatever the previous load filled and clears earlier
  // reports, so every call is judged on its own. The default name matches Pfm::name.
  int load(const std::string& bytes, int encoding = 0, const char* name = "TestFont") {
    sheaf_test::write_file(path, bytes);
    pdw_free_font_entry(ctx, &entry);
    errors.clear();
    return pdw_load_pfm_font(ctx, &entry, name, encoding, path.c_str());
  }
};

TEST(PfmReader, ReadsBackWhatWasWritten) {
  Context c;
  Pfm pfm;
  pfm.italic = 1;
  pfm.slant = -120;
  pfm.weight = 700;
  pfm.pitch_and_family = 0x12;  // roman: serif
  ASSERT_EQ(c.load(pfm.build()), 1);
  EXPECT_TRUE(c.errors.reports().empty());
  const PdwFontEntry& e = c.entry;
  EXPECT_STREQ(e.name, "TestFont");
  EXPECT_EQ(e.type, PDW_FONT_TYPE1);
  EXPECT_EQ(e.encoding, 0);
  EXPECT_STREQ(e.encoding_scheme, PDW_SCHEME_STANDARD);
  // The division is not integer: 700 / 65 ≈ 10.77, squared ≈ 115.98, plus 50 ≈ 165.98, kept as
  // 165. Integer division would give 150.
  EXPECT_EQ(e.stem_v, 165);  // (700 / 65)^2 + 50, truncated
  // The slant of -120 comes back as -12.0 degrees, so it is read in tenths.
  EXPECT_FLOAT_EQ(e.italic_angle, -12.0f);
  EXPECT_EQ(e.ascent, 718);
  // The file's positive descent of 207 and underline offset of 100 come back negated.
  EXPECT_EQ(e.descent, -207);
  EXPECT_EQ(e.cap_height, 718);
  EXPECT_EQ(e.x_height, 523);
  EXPECT_EQ(e.underline_position, -100);
  EXPECT_EQ(e.underline_thickness, 50);
  // The left edge, -200, comes from no field of the file. The others are -descent, max_width and
  // ascent.
  EXPECT_EQ(e.bbox[0], -200);
  EXPECT_EQ(e.bbox[1], -207);
  EXPECT_EQ(e.bbox[2], 1015);
  EXPECT_EQ(e.bbox[3], 718);
  // Codes outside first..last (here 31 and 35) get 250.
  EXPECT_EQ(e.widths[31], 250);
  EXPECT_EQ(e.widths[32], 278);
  EXPECT_EQ(e.widths[34], 355);
  EXPECT_EQ(e.widths[35], 250);
  EXPECT_EQ(e.fixed_pitch, 0);
  // Charset 0 gives NONSYMBOLIC, italic = 1 gives ITALIC, weight 700 gives FORCE_BOLD, and the
  // family bits 0x12 give SERIF.
  EXPECT_EQ(e.flags, PDW_FONT_FLAG_SERIF | PDW_FONT_FLAG_NONSYMBOLIC | PDW_FONT_FLAG_ITALIC |
                         PDW_FONT_FLAG_FORCE_BOLD);
}

TEST(PfmReader, CharacterSetsAndFamilies) {
  Context c;
  Pfm pfm;
  pfm.charset = 2;
  pfm.pitch_and_family = 0x40;  // script
  pfm.version = 0x0200;
  // Character set 2, read with encoding -1, gives the font-specific scheme and SYMBOLIC. Version
  // 0x0200 is still accepted, while 0x300 is refused below.
  ASSERT_EQ(c.load(pfm.build(), -1), 1);
  EXPECT_EQ(c.entry.encoding, -1);
  EXPECT_STREQ(c.entry.encoding_scheme, PDW_SCHEME_FONT_SPECIFIC);
  EXPECT_EQ(c.entry.flags, PDW_FONT_FLAG_SCRIPT | PDW_FONT_FLAG_SYMBOLIC);
  EXPECT_TRUE(c.errors.reports().empty());
  // A decorative family counts as a symbol set whatever the character set.
  pfm.charset = 0;
  pfm.pitch_and_family = 0x50;
  ASSERT_EQ(c.load(pfm.build(), -1), 1);
  EXPECT_EQ(c.entry.encoding, -1);
  // Requested in slot 1: the font keeps slot 0 and the request is reported.
  pfm.pitch_and_family = 0;
  // Encoding slot 1 is asked for; the load still succeeds with slot 0 and a LIMIT report naming
  // the font.
  ASSERT_EQ(c.load(pfm.build(), 1), 1);
  EXPECT_EQ(c.entry.encoding, 0);
  EXPECT_TRUE(c.errors.has(PDW_ERR_LIMIT, "TestFont"));
  // A name in the file that differs from the request: reported, kept.
  ASSERT_EQ(c.load(pfm.build(), 0, "Other"), 1);
  EXPECT_STREQ(c.entry.name, "TestFont");
  // The report names the file path, not the requested name.
  EXPECT_TRUE(c.errors.has(PDW_ERR_LIMIT, c.path));
}

TEST(PfmReader, ExtentTableEdges) {
  Context c;
  Pfm pfm;
  pfm.first = pfm.last = 65;
  pfm.widths = {600};
  ASSERT_EQ(c.load(pfm.build()), 1);
  // A single extent, or 256 equal ones, makes the font fixed pitch.
  EXPECT_EQ(c.entry.fixed_pitch, 1);
  EXPECT_EQ(c.entry.widths[65], 600);
  pfm.first = 0;
  pfm.last = 255;
  pfm.widths.assign(256, 500);
  ASSERT_EQ(c.load(pfm.build()), 1);
  EXPECT_EQ(c.entry.fixed_pitch, 1);
  EXPECT_EQ(c.entry.widths[255], 500);
  // First above last: no extents, 250 everywhere, not fixed pitch.
  pfm.first = 100;
  pfm.last = 50;
  // With first above last, build writes no widths, so the font name follows the face name
  // directly.
  pfm.widths.clear();
  ASSERT_EQ(c.load(pfm.build()), 1);
  EXPECT_EQ(c.entry.fixed_pitch, 0);
  for (int code = 0; code < 256; code++) EXPECT_EQ(c.entry.widths[code], 250);
  // A font name without its NUL ends with the file.
  pfm = Pfm();
  pfm.name_terminated = false;
  // Without its terminator, the name runs to the end of the file and is still accepted.
  ASSERT_EQ(c.load(pfm.build()), 1);
  EXPECT_STREQ(c.entry.name, "TestFont");
}

// Each case must return 0, report at least one STATE error and leave entry.name null.
TEST(PfmReader, RefusesBadFiles) {
  const std::string good = Pfm().build();
  auto with = [](void (*change)(Pfm&)) {
    Pfm p;
    change(p);
    return p.build();
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"208 bytes", good.substr(0, 208)},
      {"empty", ""},
      {"extent table cut", good.substr(0, good.size() - 12)},
      {"character set 1", with([](Pfm& p) { p.charset = 1; })},
      {"version 0x300", with([](Pfm& p) { p.version = 0x300; })},
      {"other device", with([](Pfm& p) { p.device = "Postscript"; })},
      {"font name at the file end", with([](Pfm& p) { p.name_at = (long)Pfm().build().size(); })},
      {"font name beyond the file", with([](Pfm& p) { p.name_at = 0x7FFFFFFF; })},
      {"extents beyond the file", with([](Pfm& p) { p.extent_at = 100000; })},
      {"extents overflowing", with([](Pfm& p) { p.extent_at = 0xFFFFFFFF; })},
  };
  for (const Case& k : cases) {
    Context c;
    EXPECT_EQ(c.load(k.bytes), 0) << k.what;
    EXPECT_GE(c.errors.count(PDW_ERR_STATE), 1) << k.what;
    EXPECT_EQ(c.entry.name, nullptr) << k.what;
  }
  Context c;
  // A missing file fails with no report at all, unlike a file that exists but is bad.
  EXPECT_EQ(pdw_load_pfm_font(c.ctx, &c.entry, "TestFont", 0, (c.dir / "absent.pfm").c_str()), 0);
  EXPECT_TRUE(c.errors.reports().empty());
}

TEST(PfmReader, TruncatedAndCorruptedFilesFailCleanly) {
  Pfm pfm;
  pfm.first = 0;
  pfm.last = 255;
  pfm.widths.assign(256, 400);
  const std::string good = pfm.build();
  // Here good is 210 + 10 + 512 + 9 = 741 bytes, so name_at is 732. Cuts are at multiples of 7, so
  // 728 fails and 735, which keeps a partial name, succeeds.
  const size_t name_at = good.size() - pfm.name.size() - 1;
  Context c;
  for (size_t n = 0; n < good.size(); n += 7)
    EXPECT_EQ(c.load(good.substr(0, n)), n > name_at ? 1 : 0) << n;  // the name may be cut
  EXPECT_EQ(c.load(good), 1);
  unsigned seed = 3;
  // The 300 damaged copies only have to load as 0 or 1, which means no crash and no other return
  // value.
  for (int i = 0; i < 300; i++) {
    std::string bytes = good;
    sheaf_test::corrupt_bytes(bytes, seed, 6, 220);
    int ok = c.load(bytes);
    EXPECT_TRUE(ok == 0 || ok == 1);
  }
}

}  // namespace
