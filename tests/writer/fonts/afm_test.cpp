// The AFM reader: Adobe's core 14 metrics and the URW base 35 metrics that
// Debian ships, the reader's edge cases, and truncated or corrupted files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/run_program.h"
#include "support/damage.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::TempFolder;
using sheaf_test::WriterErrors;

namespace {

// The core AFM files ship inside this jar under kCoreFolder, and unzip with -d keeps that inner
// path. So after unpacking, each file sits at folder/kCoreFolder/name.afm, which is the path afm()
// rebuilds.
const char* const kCoreJar = "/usr/share/java/pdfbox2.jar";
const char* const kCoreFolder = "org/apache/pdfbox/resources/afm";
const char* const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// Each Context owns one writer context and one font entry. The entry starts zeroed, so the first
// free in load sees an empty entry. The destructor frees the entry while the context it was loaded
// with still exists, and only then deletes the context.
struct Context {
  PdwContext* ctx = pdw_new();
  PdwFontEntry entry{};
  ~Context() {
    pdw_free_font_entry(ctx, &entry);
    pdw_delete(ctx);
  }
  int load(const std::string& path, const char* name, int encoding = 0) {
    // The free before each load lets one Context load several times without leaking the previous
    // metrics, as WidthsFollowTheEncoding does when it reloads Helvetica in three encodings.
    pdw_free_font_entry(ctx, &entry);
    return pdw_load_afm_font(ctx, &entry, name, encoding, path.c_str());
  }
};

// Adobe's core 14 AFMs, unpacked once from the jar that ships them.
class CoreMetrics : public ::testing::Test {
 protected:
  // This runs once for the whole CoreMetrics suite, so every test shares one unpacked copy. With
  // -o, unzip overwrites without asking. The *.afm pattern is matched by unzip inside the jar, not
  // by a shell.
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    auto r = sheaf_test::run_program({"/usr/bin/unzip", "-q", "-o", kCoreJar,
                                      std::string(kCoreFolder) + "/*.afm", "-d", folder_->path()});
    ASSERT_EQ(r.exit_status, 0) << "unzip " << kCoreJar << ": " << r.err;
  }
  static void TearDownTestSuite() {
    // Clearing the pointer after the delete leaves no dangling folder_ once the suite has torn
    // down.
    delete folder_;
    folder_ = nullptr;
  }
  static std::string afm(const std::string& name) {
    return folder_->path() + "/" + kCoreFolder + "/" + name + ".afm";
  }
  // Shared by every CoreMetrics test. It is valid only between SetUpTestSuite and
  // TearDownTestSuite.
  static TempFolder* folder_;
};
TempFolder* CoreMetrics::folder_ = nullptr;

TEST_F(CoreMetrics, AllFourteenParse) {
  const char* fonts[] = {
      "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
      "Symbol",      "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
      "Times-Roman", "ZapfDingbats"};
  for (const char* font : fonts) {
    // Symbol and ZapfDingbats are loaded in encoding -1, the font's own encoding, and every other
    // font in 0. The checks below expect the encoding, scheme and symbolic bit to follow that
    // choice.
    bool symbolic = std::string(font) == "Symbol" || std::string(font) == "ZapfDingbats";
    Context context;
    WriterErrors errors;
    ASSERT_EQ(context.load(afm(font), font, symbolic ? -1 : 0), 1) << font;
    // The streamed message indexes reports()[0], but gtest evaluates it only when the expectation
    // fails, that is when the list is not empty, so the index is always in range.
    EXPECT_TRUE(errors.reports().empty()) << font << ": " << errors.reports()[0].second;
    EXPECT_STREQ(context.entry.name, font);
    // A loose lower bound on the glyph count, which a parse that stopped early would not reach.
    EXPECT_GT(context.entry.metric_count, 90) << font;
    EXPECT_EQ(context.entry.type, PDW_FONT_TYPE1);
    EXPECT_EQ(context.entry.encoding, symbolic ? -1 : 0);
    EXPECT_STREQ(context.entry.encoding_scheme,
                 symbolic ? PDW_SCHEME_FONT_SPECIFIC : PDW_SCHEME_STANDARD);
    // Only the symbolic and nonsymbolic bits are compared, so other flags such as italic or fixed
    // pitch do not disturb the check.
    EXPECT_EQ(context.entry.flags & (PDW_FONT_FLAG_SYMBOLIC | PDW_FONT_FLAG_NONSYMBOLIC),
              symbolic ? PDW_FONT_FLAG_SYMBOLIC : PDW_FONT_FLAG_NONSYMBOLIC);
  }
}

TEST_F(CoreMetrics, CourierBold) {
  Context context;
  ASSERT_EQ(context.load(afm("Courier-Bold"), "Courier-Bold"), 1);
  const PdwFontEntry& e = context.entry;
  EXPECT_EQ(e.bbox[0], -113);
  EXPECT_EQ(e.bbox[1], -250);
  EXPECT_EQ(e.bbox[2], 749);
  EXPECT_EQ(e.bbox[3], 801);
  EXPECT_EQ(e.cap_height, 562);
  EXPECT_EQ(e.x_height, 439);
  EXPECT_EQ(e.ascent, 629);
  EXPECT_EQ(e.descent, -157);
  EXPECT_EQ(e.stem_v, 106);
  EXPECT_EQ(e.stem_h, 84);
  EXPECT_EQ(e.underline_position, -100);
  EXPECT_EQ(e.underline_thickness, 50);
  EXPECT_EQ(e.italic_angle, 0);
  EXPECT_EQ(e.fixed_pitch, 1);
  EXPECT_EQ(e.flags, 0x40021);
  // Courier-Bold is monospaced. Codes with no glyph take the space width, which is also 600, so
  // all 256 codes come out the same.
  for (int code = 0; code < 256; code++) EXPECT_EQ(e.widths[code], 600) << code;
}

TEST_F(CoreMetrics, WidthsFollowTheEncoding) {
  Context context;
  ASSERT_EQ(context.load(afm("Helvetica"), "Helvetica"), 1);
  EXPECT_EQ(context.entry.widths['A'], 667);
  EXPECT_EQ(context.entry.widths[0xE9], 556);                    // eacute in WinAnsi
  EXPECT_EQ(context.entry.widths[0x95], 350);                    // bullet
  EXPECT_EQ(context.entry.widths[0x01], 278);                    // no glyph: the space width
  // Encoding 1 puts the same glyphs at other codes: eacute moves from 0xE9 to 0x8E and bullet from
  // 0x95 to 0xA5, and their widths move with them.
  ASSERT_EQ(context.load(afm("Helvetica"), "Helvetica", 1), 1);  // MacRoman
  EXPECT_EQ(context.entry.widths[0x8E], 556);                    // eacute
  EXPECT_EQ(context.entry.widths[0xA5], 350);                    // bullet
  // The font's own encoding: widths by the codes of the file.
  ASSERT_EQ(context.load(afm("Helvetica"), "Helvetica", -1), 1);
  EXPECT_EQ(context.entry.widths['A'], 667);
  EXPECT_EQ(context.entry.widths[0xE9], 778);   // Oslash in the font's own encoding
  EXPECT_EQ(context.entry.widths[0x01], 278);   // no glyph: the space width
  EXPECT_EQ(context.entry.widths[0xE1], 1000);  // AE
  // A negative italic angle in Times-Italic is expected to set the italic flag.
  ASSERT_EQ(context.load(afm("Times-Italic"), "Times-Italic"), 1);
  EXPECT_LT(context.entry.italic_angle, 0);
  EXPECT_TRUE(context.entry.flags & PDW_FONT_FLAG_ITALIC);
}

// Each .afm file in the URW folder is loaded under its file name minus ".afm", so the font name
// matches and no report is expected. Other files in the folder are skipped, and exactly 35 metrics
// files must parse.
TEST(UrwMetrics, AllParse) {
  std::vector<FolderEntry> files;
  ASSERT_TRUE(list_folder(kUrwFolder, files));
  int parsed = 0;
  for (const FolderEntry& file : files) {
    size_t n = file.name.size();
    // The n < 4 guard keeps compare from getting the position n - 4 wrapped around to a huge
    // value, which would throw std::out_of_range.
    if (n < 4 || file.name.compare(n - 4, 4, ".afm") != 0) continue;
    std::string name = file.name.substr(0, n - 4);
    std::string path = std::string(kUrwFolder) + "/" + file.name;
    Context context;
    WriterErrors errors;
    ASSERT_EQ(context.load(path, name.c_str()), 1) << path;
    EXPECT_TRUE(errors.reports().empty()) << path;
    EXPECT_STREQ(context.entry.name, name.c_str());
    EXPECT_GT(context.entry.metric_count, 100) << path;
    EXPECT_GT(context.entry.stem_v, 0) << path;
    parsed++;
  }
  EXPECT_EQ(parsed, 35);
}

// A small AFM: header lines, then the metrics lines, then the end.
std::string afm_text(const std::string& header, const std::string& metrics, int count,
                     const std::string& tail = "EndCharMetrics\nEndFontMetrics\n") {
  // The declared StartCharMetrics count is passed apart from the metrics text, so a test can
  // declare a count that disagrees with the lines. Passing a shorter tail cuts the file before its
  // end markers.
  return "StartFontMetrics 4.1\nFontName Test\n" + header + "StartCharMetrics " +
         std::to_string(count) + "\n" + metrics + tail;
}

// Small keeps one folder and one file path for all its loads. Each load rewrites the file and
// clears errors first, so the reports belong to that load alone. dir must be declared before path,
// because path's initializer uses it.
struct Small {
  TempFolder dir;
  Context context;
  WriterErrors errors;
  std::string path = dir / "test.afm";
  int load(const std::string& text, int encoding = 0, const char* name = "Test") {
    sheaf_test::write_file(path, text);
    errors.clear();
    return context.load(path, name, encoding);
  }
  const PdwFontEntry& e() const { return context.entry; }
};

// The second line carries two ligature pairs of the form "L successor ligature". HeaderValues
// reads them back as a list in file order.
const std::string kTwoGlyphs =
    "C 65 ; WX 700 ; N A ; B 10 0 690 700 ;\n"
    "C 66 ; WX 650 ; N B ; B 10 0 640 700 ; L A AB ; L B BB ;\n";

TEST(AfmReader, HeaderValues) {
  Small s;
  ASSERT_EQ(s.load(afm_text("Comment anything : at all\nFamilyName Test\nWeight Bold \n"
                            "ItalicAngle -12.5\nIsFixedPitch false\n"
                            "FontBBox -10 -20.5 1000 900\nEncodingScheme StandardEncoding\n"
                            "CapHeight 700\nXHeight 500\nAscender 720\nDescender -230\n"
                            "StdHW 50\nUnderlinePosition -90\nUnderlineThickness 40\n"
                            "Version 1.0\nNotice none\nFullName Test Font\n",
                            kTwoGlyphs, 2)),
            1);
  EXPECT_TRUE(s.errors.reports().empty());
  const PdwFontEntry& e = s.e();
  // The fractional values -12.5 and -20.5 must come back exactly as written, not cut to whole
  // numbers.
  EXPECT_EQ(e.italic_angle, -12.5f);
  EXPECT_EQ(e.bbox[1], -20.5f);
  EXPECT_EQ(e.fixed_pitch, 0);
  EXPECT_STREQ(e.encoding_scheme, PDW_SCHEME_STANDARD);
  EXPECT_EQ(e.cap_height, 700);
  EXPECT_EQ(e.x_height, 500);
  EXPECT_EQ(e.ascent, 720);
  EXPECT_EQ(e.descent, -230);
  EXPECT_EQ(e.stem_h, 50);
  // The header has no StdVW, so stem_v is derived from "Weight Bold": 165, the same as the Bold
  // row in DefaultsAndNameHandling.
  EXPECT_EQ(e.stem_v, 165);  // from the weight
  EXPECT_EQ(e.underline_position, -90);
  EXPECT_EQ(e.underline_thickness, 40);
  // The italic bit follows the negative ItalicAngle. The force-bold bit comes with the Bold weight
  // of this header.
  EXPECT_EQ(e.flags, PDW_FONT_FLAG_NONSYMBOLIC | PDW_FONT_FLAG_ITALIC | PDW_FONT_FLAG_FORCE_BOLD);
  ASSERT_EQ(e.metric_count, 2);
  EXPECT_STREQ(e.metrics[1].name, "B");
  EXPECT_EQ(e.metrics[1].code, 66);
  EXPECT_EQ(e.metrics[1].x_width, 650);
  EXPECT_EQ(e.metrics[1].bbox[2], 640);
  ASSERT_NE(e.metrics[1].ligatures, nullptr);
  EXPECT_STREQ(e.metrics[1].ligatures->successor, "A");
  EXPECT_STREQ(e.metrics[1].ligatures->ligature, "AB");
  ASSERT_NE(e.metrics[1].ligatures->next, nullptr);
  EXPECT_STREQ(e.metrics[1].ligatures->next->ligature, "BB");
  EXPECT_EQ(e.widths['A'], 700);
  EXPECT_EQ(e.widths['B'], 650);
  // With no glyph named space, the space width falls back to 250, and every unmapped code gets
  // that width too.
  EXPECT_EQ(e.widths[' '], 250);  // no space glyph: 250
}

TEST(AfmReader, DefaultsAndNameHandling) {
  struct Stem {
    const char* weight;
    int stem;
  } stems[] = {{"Light", 71},      {"Semibold", 135}, {"Bold", 165},
               {"Extrabold", 201}, {"Black", 241},    {"Medium", 109}};
  // A fresh Small for each weight. No StdVW line is given, so stem_v comes from the weight alone,
  // and with no EncodingScheme line the scheme is font-specific.
  for (const Stem& st : stems) {
    Small s;
    ASSERT_EQ(s.load(afm_text(std::string("Weight ") + st.weight + "\n", kTwoGlyphs, 2)), 1);
    EXPECT_EQ(s.e().stem_v, st.stem) << st.weight;
    EXPECT_STREQ(s.e().encoding_scheme, PDW_SCHEME_FONT_SPECIFIC);
  }
  Small s;
  // An explicit StdVW 300 takes precedence over any derived value. A family name ending in MM
  // yields the multiple master type, and a CharWidth line yields fixed pitch.
  ASSERT_EQ(s.load(afm_text("StdVW 300\nFamilyName Test MM\nCharWidth 500 0\n", kTwoGlyphs, 2)), 1);
  EXPECT_EQ(s.e().stem_v, 300);
  EXPECT_EQ(s.e().type, PDW_FONT_MULTIPLE_MASTER);
  EXPECT_EQ(s.e().fixed_pitch, 1);
  // A font name that differs from the request: code 11, the load goes on.
  ASSERT_EQ(s.load(afm_text("", kTwoGlyphs, 2), 0, "Other"), 1);
  EXPECT_TRUE(s.errors.has(PDW_ERR_LIMIT, s.path));
  EXPECT_STREQ(s.e().name, "Test");
  // No font name: the font keeps the requested one.
  ASSERT_EQ(s.load("StartFontMetrics 4.1\nStartCharMetrics 0\nEndCharMetrics\nEndFontMetrics\n", 0,
                   "Requested"),
            1);
  EXPECT_STREQ(s.e().name, "Requested");
  // No FontName and zero metrics: the missing metrics give exactly one state report, yet the load
  // still returns 1.
  EXPECT_EQ(s.errors.count(PDW_ERR_STATE), 1);  // no character metrics
  // A missing file: 0, nothing reported.
  s.errors.clear();
  // This calls context.load directly, so no file is written, and errors is cleared by hand because
  // Small::load is bypassed.
  EXPECT_EQ(s.context.load(s.dir / "absent.afm", "Test"), 0);
  EXPECT_TRUE(s.errors.reports().empty());
}

// In encoding -1, widths go by each metric's own C code. Code 65 appears twice, and the later 710
// replaces 700. The metrics with code -1 and code 300 land in no width slot, so 'B' and 255 keep
// the space width of 300.
TEST(AfmReader, BuiltInEncodingWidthsByCode) {
  Small s;
  ASSERT_EQ(s.load(afm_text("",
                            "C 32 ; WX 300 ; N space ;\nC 65 ; WX 700 ; N A ;\n"
                            "C 65 ; WX 710 ; N A2 ;\nC -1 ; WX 900 ; N unencoded ;\n"
                            "C 300 ; WX 900 ; N high ;\n",
                            5),
                   -1),
            1);
  EXPECT_EQ(s.e().widths[' '], 300);
  EXPECT_EQ(s.e().widths['A'], 710);  // the later metric for a code wins
  EXPECT_EQ(s.e().widths['B'], 300);  // the space width for every other code
  EXPECT_EQ(s.e().widths[255], 300);
}

// Every case still returns 1, reports a state error and keeps the metrics read before the failure.
// For example, a declared count of 1 keeps one metric of the two lines, and a negative count keeps
// none.
TEST(AfmReader, MalformedMetricsFailTheParseButKeepWhatWasRead) {
  struct Case {
    const char* what;
    std::string text;
    int metrics;
  } cases[] = {
      {"hexadecimal code", afm_text("", kTwoGlyphs + "CH <43> ; WX 600 ; N C ;\n", 3), 2},
      {"more codes than declared", afm_text("", kTwoGlyphs, 1), 1},
      {"fewer codes than declared", afm_text("", kTwoGlyphs, 5), 2},
      {"huge declared count", afm_text("", kTwoGlyphs, 2000000000), 2},
      {"negative declared count", afm_text("", kTwoGlyphs, -5), 0},
      {"no end of font metrics", afm_text("", kTwoGlyphs, 2, "EndCharMetrics\n"), 2},
      {"file ends in the metrics", afm_text("", kTwoGlyphs, 2, ""), 2},
      {"file ends in the header", "StartFontMetrics 4.1\nFontName Test\n", 0},
  };
  // When any metric was kept, glyph A's width of 700 must already be in the widths table.
  for (const Case& c : cases) {
    Small s;
    ASSERT_EQ(s.load(c.text), 1) << c.what;
    EXPECT_TRUE(s.errors.has(PDW_ERR_STATE, s.path)) << c.what;
    EXPECT_EQ(s.e().metric_count, c.metrics) << c.what;
    if (c.metrics) {
      EXPECT_EQ(s.e().widths['A'], 700) << c.what;
    }
  }
}

// Each oddity must load with no state report and give exactly two metrics. A stray metric before
// the first C line, kerning or composite sections, and an early EndFontMetrics must not add or
// drop a glyph.
TEST(AfmReader, ToleratedOddities) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"metric before the first code",
       afm_text("", "WX 999 ; N before ; B 1 2 3 4 ; L x y ; W 5 6 ;\n" + kTwoGlyphs, 2)},
      {"unknown header keyword", afm_text("Whatever 12\nIsCIDFont false\n", kTwoGlyphs, 2)},
      {"comment in the metrics", afm_text("", "Comment a ; b\n" + kTwoGlyphs, 2)},
      {"kerning and composites skipped",
       afm_text("", kTwoGlyphs, 2,
                "EndCharMetrics\nStartKernData\nStartKernPairs 2\nKPX A B -50\nKPX B A -40\n"
                "EndKernPairs\nStartTrackKern 1\nTrackKern 0 1 2 3 4\nEndTrackKern\n"
                "EndKernData\nStartComposites 1\nCC Aacute 2 ; PCC A 0 0 ; PCC acute 100 0 ;\n"
                "EndComposites\nEndFontMetrics\n")},
      {"end of font metrics inside kerning",
       afm_text("", kTwoGlyphs, 2,
                "EndCharMetrics\nStartKernPairs 9\nKPX A B -50\nEndFontMetrics\n")},
      {"end of font metrics in the metrics", afm_text("", kTwoGlyphs, 2, "EndFontMetrics\n")},
      {"colons and commas",
       afm_text("", "C 65;WX 700;N A:B 10 ,0 ,690 ,700;\nC 66 ; WX 650 ; N B ;\n", 2)},
      {"CR line ends", "StartFontMetrics 4.1\r\nFontName Test\r\nStartCharMetrics 2\r\n" +
                           kTwoGlyphs + "EndCharMetrics\r\nEndFontMetrics\r\n"},
  };
  for (const Case& c : cases) {
    Small s;
    ASSERT_EQ(s.load(c.text), 1) << c.what;
    EXPECT_EQ(s.errors.count(PDW_ERR_STATE), 0) << c.what;
    ASSERT_EQ(s.e().metric_count, 2) << c.what;
    EXPECT_EQ(s.e().metrics[0].x_width, 700) << c.what;
    EXPECT_EQ(s.e().widths['B'], 650) << c.what;
  }
}

// Tokens longer than PDW_AFM_TOKEN_SIZE are cut to one byte less, keeping room for the terminator,
// in both the font name and the glyph name. Only state reports are counted, since the cut name
// differs from the requested "Test".
TEST(AfmReader, LongTokensAreCut) {
  Small s;
  std::string long_name(10000, 'n');
  ASSERT_EQ(s.load(afm_text("FontName " + long_name + "\nComment " + long_name + "\n",
                            "C 65 ; WX 700 ; N " + long_name + " ;\n", 1),
                   0, "Test"),
            1);
  EXPECT_EQ(strlen(s.e().name), (size_t)PDW_AFM_TOKEN_SIZE - 1);
  ASSERT_EQ(s.e().metric_count, 1);
  EXPECT_EQ(strlen(s.e().metrics[0].name), (size_t)PDW_AFM_TOKEN_SIZE - 1);
  EXPECT_EQ(s.errors.count(PDW_ERR_STATE), 0);
}

// Sixty prefixes of Courier-Bold, from empty up to 59/60 of its length (i = 30 keeps the first
// half), then sixty copies with bytes corrupted from a seed. Every load must return 1.
TEST_F(CoreMetrics, TruncatedAndCorruptedFilesLoadCleanly) {
  std::string good = sheaf_test::read_file(afm("Courier-Bold"));
  ASSERT_GT(good.size(), 10000u);
  TempFolder dir;
  std::string path = dir / "bad.afm";
  unsigned seed = 5;
  for (int i = 0; i < 120; i++) {
    std::string text;
    if (i < 60) {
      // The product is computed in size_t before the division, so i = 0 gives an empty file and
      // each later step adds about 1/60 of the bytes.
      text = good.substr(0, good.size() * i / 60);
    } else {
      text = good;
      sheaf_test::corrupt_bytes(text, seed, 8);
    }
    sheaf_test::write_file(path, text);
    Context context;
    // Even i loads in the font's own encoding (-1) and odd i in 0, so damaged input reaches both
    // ways of filling the widths.
    EXPECT_EQ(context.load(path, "Courier-Bold", i % 2 ? 0 : -1), 1);
  }
}

}  // namespace
