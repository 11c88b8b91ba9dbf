// Parameters by keyword: the table of keywords and scopes, setting the
// compression level (also in the middle of a page), real precision, page
// size and boxes, text state and decoration, and reading values back (text
// state, current point, font metrics, image values) with the modifier's
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/drawn_page.h"
#include "support/inflate.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"

using sheaf_test::MemoryDoc;
using sheaf_test::WriterErrors;

// Checks pdw_parameter_rows as consecutive runs. Each run covers rows first..last that share one
// keyword length, modifier flag and scope mask. Each run must start where the previous one ended,
// and the last must end at PDW_PARAMETER_COUNT - 1, so no row is skipped or checked twice.
TEST(ParameterTable, KeywordsAndScopes) {
  // Keyword lengths, modifier flags and scope masks, row by row.
  const struct {
    // Inclusive range of row indexes in pdw_parameter_rows; a single row has first == last.
    int first, last;
    // Expected strlen of every keyword in the run, which checks that no keyword is empty or
    // truncated.
    size_t length;
    int no_modifier;
    // Compared with both get_scopes and set_scopes, so every row is required to read and write in
    // the same scopes.
    uint32_t scopes;
  } kRows[] = {
      {0, 0, 8, 1, 0x3f},    {1, 1, 5, 1, 0x3f},    {2, 2, 12, 1, 0x3f},   {3, 3, 5, 1, 0x3f},
      {4, 4, 7, 1, 0x3f},    {5, 5, 13, 1, 0x01},   {6, 6, 6, 1, 0x3f},    {7, 9, 7, 1, 0x3f},
      {10, 10, 11, 1, 0x3f}, {11, 11, 6, 1, 0x3f},  {12, 13, 5, 1, 0x3f},  {14, 14, 8, 1, 0x3f},
      {15, 15, 7, 1, 0x3f},  {16, 16, 9, 1, 0x04},  {17, 17, 10, 1, 0x04}, {18, 21, 11, 1, 0x04},
      {22, 25, 12, 1, 0x04}, {26, 29, 11, 1, 0x04}, {30, 33, 10, 1, 0x04}, {34, 35, 7, 1, 0x3f},
      {36, 36, 11, 1, 0x3f}, {37, 37, 8, 1, 0x3f},  {38, 39, 5, 1, 0x1c},  {40, 40, 4, 1, 0x1c},
      {41, 41, 8, 1, 0x1c},  {42, 42, 7, 1, 0x1c},  {43, 43, 8, 1, 0x1c},  {44, 44, 12, 1, 0x1e},
      {45, 45, 13, 1, 0x1c}, {46, 47, 11, 1, 0x1e}, {48, 48, 9, 1, 0x1c},  {49, 49, 8, 1, 0x1c},
      {50, 50, 9, 1, 0x1c},  {51, 51, 8, 1, 0x1c},  {52, 52, 12, 1, 0x1c}, {53, 53, 9, 0, 0x3f},
      {54, 54, 8, 0, 0x3f},  {55, 55, 9, 0, 0x3f},  {56, 56, 13, 1, 0x3f}, {57, 57, 11, 1, 0x3f},
      {58, 60, 8, 1, 0x1c},  {61, 61, 12, 1, 0x3f}, {62, 62, 13, 1, 0x3f}, {63, 63, 11, 1, 0x3f},
      {64, 64, 10, 0, 0x3e}, {65, 65, 11, 0, 0x3e}, {66, 67, 4, 0, 0x3e},  {68, 68, 10, 1, 0x1e},
      {69, 69, 8, 1, 0x1e},  {70, 70, 12, 1, 0x1e}, {71, 71, 10, 1, 0x3f}, {72, 72, 8, 1, 0x3f},
      {73, 73, 4, 1, 0x1e},
  };
  // The index the next run must start at; the ASSERT stops at the first gap or overlap between
  // runs.
  int next = 0;
  for (const auto& r : kRows) {
    ASSERT_EQ(r.first, next);
    for (int row = r.first; row <= r.last; row++) {
      const PdwParameterRow& p = pdw_parameter_rows[row];
      EXPECT_EQ(strlen(p.keyword), r.length) << row << " " << p.keyword;
      EXPECT_EQ(p.no_modifier, r.no_modifier) << row;
      EXPECT_EQ(p.get_scopes, r.scopes) << row;
      EXPECT_EQ(p.set_scopes, r.scopes) << row;
      // Looking a keyword up must give back its own row, so a duplicate keyword anywhere earlier
      // in the table would make this fail.
      EXPECT_EQ(pdw_find_parameter(p.keyword), row) << p.keyword;
    }
    next = r.last + 1;
  }
  // After the last run, next is one past the final index checked, so this proves the runs cover
  // the whole table.
  EXPECT_EQ(next, PDW_PARAMETER_COUNT);
  // An absent keyword, the empty string and a null pointer all map to -1 rather than to a row.
  EXPECT_EQ(pdw_find_parameter("Compress"), -1);
  EXPECT_EQ(pdw_find_parameter(""), -1);
  EXPECT_EQ(pdw_find_parameter(nullptr), -1);
}

TEST(Parameters, SettingsAndTheirLimits) {
  WriterErrors errors;
  MemoryDoc doc;
  PdwContext* c = doc.ctx;
  // Compression outside a page is only stored; outside 0..9 (and a real no
  // integer holds) keeps the level.
  pdw_set_parameter(c, PDW_PARAM_COMPRESSION, 3);
  EXPECT_EQ(c->deflate_level, 3);
  // Each bad value must give exactly one range report and leave level 3. ±3e10 cover reals beyond
  // the int range, which are refused rather than converted.
  for (float bad : {10.0f, -1.0f, 3e10f, -3e10f}) {
    errors.clear();
    pdw_set_parameter(c, PDW_PARAM_COMPRESSION, bad);
    EXPECT_EQ(c->deflate_level, 3) << bad;
    EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1) << bad;
  }
  // Real precision 3..6; 2 and 7 keep the old one.
  pdw_set_parameter(c, PDW_PARAM_REAL_PRECISION, 6);
  EXPECT_EQ(c->real_precision, 6);
  // The real is truncated toward zero, not rounded: 3.9 becomes 3.
  pdw_set_parameter(c, PDW_PARAM_REAL_PRECISION, 3.9f);
  EXPECT_EQ(c->real_precision, 3);
  errors.clear();
  pdw_set_parameter(c, PDW_PARAM_REAL_PRECISION, 2);
  pdw_set_parameter(c, PDW_PARAM_REAL_PRECISION, 7);
  // Both 2 and 7 are refused, so the 3 set just before survives and two reports are counted.
  EXPECT_EQ(c->real_precision, 3);
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 2);
  // Keywords are compared exactly; unsupported and unknown ones change
  // nothing and are reported.
  errors.clear();
  pdw_set_parameter(c, "Compress", 1);
  pdw_set_parameter(c, "debug", 1);
  pdw_set_parameter(c, "", 1);
  pdw_set_parameter(c, nullptr, 1);
  EXPECT_EQ(c->deflate_level, 3);
  // Each of the four calls gives one range report, and the stored level stays 3.
  EXPECT_EQ(errors.count(PDW_ERR_RANGE), 4);
  // The report text carries the keyword as it was passed.
  EXPECT_TRUE(errors.has(PDW_ERR_RANGE, "parameter Compress"));
  // The page transition's value, saturating.
  pdw_set_parameter(c, PDW_PARAM_PAGE_EFFECT_VALUE, 3e9f);
  // 3e9 exceeds INT32_MAX (2147483647), so the stored value clamps there instead of wrapping.
  EXPECT_EQ(c->page.effect_value, INT32_MAX);
  pdw_set_parameter(c, PDW_PARAM_PAGE_EFFECT_VALUE, 2.9f);
  // Truncation again: 2.9 stores 2.
  EXPECT_EQ(c->page.effect_value, 2);
  // A null context is ignored.
  pdw_set_parameter(nullptr, PDW_PARAM_COMPRESSION, 1);
}

TEST(Parameters, PageSizesAndBoxesByVersion) {
  struct Case {
    int version;
    const char* keyword;
    float value;
    // The report codes expected from the one setting, in the order they are raised.
    std::vector<int> codes;
    float stored;  // -1: the size stays 300
    int points;    // the whole points held, within the limit of page boxes
  };
  // At 14, the tiny 2 and the large 14401 are stored but raise a limit report. At 12 and 11, sizes
  // are stored with a state report. Zero, negative, NaN and infinity are refused and keep 300. The
  // huge 1e20 is stored in the page, but its whole points clamp to PDW_PAGE_POINTS_LIMIT.
  const Case kCases[] = {
      {14, PDW_PARAM_PAGE_WIDTH, 2, {PDW_ERR_LIMIT}, 2, 2},
      {14, PDW_PARAM_PAGE_WIDTH, 14401, {PDW_ERR_LIMIT}, 14401, 14401},
      {14, PDW_PARAM_PAGE_HEIGHT, 500, {}, 500, 500},
      {12, PDW_PARAM_PAGE_WIDTH, 3241, {PDW_ERR_STATE}, 3241, 3241},
      {12, PDW_PARAM_PAGE_HEIGHT, 71, {PDW_ERR_STATE}, 71, 71},
      {11, PDW_PARAM_PAGE_WIDTH, 500, {PDW_ERR_STATE}, 500, 500},
      {14, PDW_PARAM_PAGE_WIDTH, 0, {PDW_ERR_RANGE}, -1, 300},
      {14, PDW_PARAM_PAGE_HEIGHT, -5, {PDW_ERR_RANGE}, -1, 300},
      {14, PDW_PARAM_PAGE_HEIGHT, NAN, {PDW_ERR_RANGE}, -1, 300},
      {14, PDW_PARAM_PAGE_WIDTH, 1e20f, {PDW_ERR_LIMIT}, 1e20f, PDW_PAGE_POINTS_LIMIT},
      {14, PDW_PARAM_PAGE_WIDTH, INFINITY, {PDW_ERR_RANGE}, -1, 300},
  };
  // A fresh context per case, so no stored size or raised version carries over into the next case.
  for (const Case& k : kCases) {
    PdwContext* c = pdw_new();
    pdw_set_version(c, k.version);
    // Uncompressed: a compressed content stream raises the version to 1.2.
    pdw_set_deflate_level(c, 0);
    // A null target makes the writer keep its output in memory; the box loop below drains it with
    // pdw_output_data.
    ASSERT_EQ(pdw_open_output(c, nullptr), 1);
    pdw_begin_page(c, 300, 300, 0);
    WriterErrors errors;
    pdw_set_parameter(c, k.keyword, k.value);
    std::vector<int> codes;
    for (const auto& r : errors.reports()) codes.push_back(r.first);
    EXPECT_EQ(codes, k.codes) << k.version << " " << k.keyword << " " << k.value;
    // The keyword string selects which page dimension and which whole-point default are compared.
    bool width = std::string(k.keyword) == PDW_PARAM_PAGE_WIDTH;
    float size = width ? c->page.width : c->page.height;
    int points = width ? c->page_defaults.width_pt : c->page_defaults.height_pt;
    // A stored value of -1 means unchanged, so the 300 given to pdw_begin_page is expected.
    EXPECT_EQ(size, k.stored < 0 ? 300 : k.stored) << k.keyword << " " << k.value;
    EXPECT_EQ(points, k.points) << k.keyword << " " << k.value;
    pdw_delete(c);
  }

  // Box values: the crop box from PDF 1.2 on; the others raise the version
  // to 1.3. With the header taken from memory at 1.2, those are refused
  // (code 3) and left unset.
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "header taken" : "header in the buffer");
    PdwContext* c = pdw_new();
    pdw_set_version(c, 12);
    pdw_set_deflate_level(c, 0);
    ASSERT_EQ(pdw_open_output(c, nullptr), 1);
    size_t n = 0;
    // Draining the buffered header before the page puts the 1.2 header beyond reach, which is what
    // makes the three later boxes fail.
    if (taken) {
      pdw_output_data(c, &n);
      pdw_output_consume(c, n);
    }
    pdw_begin_page(c, 300, 300, 0);
    WriterErrors errors;
    pdw_set_parameter(c, PDW_PARAM_CROP_BOX_URX, 200);
    // The crop box is allowed at 1.2 and reports nothing.
    EXPECT_EQ(errors.reports().size(), 0u);
    pdw_set_parameter(c, PDW_PARAM_BLEED_BOX_LLY, 10);
    pdw_set_parameter(c, PDW_PARAM_TRIM_BOX_URY, 20);
    pdw_set_parameter(c, PDW_PARAM_ART_BOX_LLX, 30);
    // Three state reports when the header is gone; otherwise the three boxes raise the version to
    // 13.
    EXPECT_EQ(errors.count(PDW_ERR_STATE), taken ? 3 : 0);
    EXPECT_EQ(c->version, taken ? 12 : 13);
    errors.clear();
    pdw_set_parameter(c, PDW_PARAM_CROP_BOX_LLX, 0);
    // A crop box lower-left x of 0 is reported out of range.
    EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1);
    // Box index 0..3 is crop, bleed, trim, art, and corner index 0..3 is llx, lly, urx, ury. So
    // [0][2] is the crop urx set to 200, and [3][0] is the art llx.
    EXPECT_EQ(c->page.boxes[0][2], 200);
    EXPECT_EQ(c->page.boxes[1][1], taken ? 0 : 10);
    EXPECT_EQ(c->page.boxes[2][3], taken ? 0 : 20);
    EXPECT_EQ(c->page.boxes[3][0], taken ? 0 : 30);
    pdw_end_page(c);
    // The output is drained before deletion, as each context here writes into memory.
    pdw_output_data(c, &n);
    pdw_output_consume(c, n);
    pdw_delete(c);
  }
}

TEST(Parameters, CompressionChangedInThePageStartsAnUncompressedStream) {
  sheaf_test::TempFolder dir;
  std::string path = dir / "two-streams.pdf";
  PdwContext* c = pdw_create_file(path.c_str(), 14);
  ASSERT_NE(c, nullptr);
  pdw_begin_page(c, 200, 200, 0);
  pdw_rect(c, 10, 10, 50, 50);
  pdw_fill_path(c);
  // Changing the level mid-page ends the deflated content stream holding the first rectangle and
  // opens a second one, hence content_count 2 below.
  pdw_set_parameter(c, PDW_PARAM_COMPRESSION, 0);
  pdw_set_rgb(c, PDW_COLOR_KEY_FILL, 1, 0, 0);
  pdw_rect(c, 100, 100, 50, 50);
  pdw_fill_path(c);
  EXPECT_EQ(c->page.content_count, 2);
  pdw_end_page(c);
  ASSERT_EQ(pdw_finish_file(c), 1);
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(path, 1, &message)) << message;
  std::string bytes = sheaf_test::read_file(path);
  // The first stream deflated, the second one plain.
  EXPECT_NE(bytes.find("/Filter/FlateDecode/Length "), std::string::npos);
  // The second stream's data starts right after the stream keyword with readable operators,
  // proving it carries no filter.
  EXPECT_NE(bytes.find(">> stream\r\n1 0 0 rg\n100 100 50 50 re"), std::string::npos);
  std::string pages = sheaf_test::output_of({"qpdf", "--show-pages", path});
  // qpdf lists the page's content references; the pattern requires exactly two at the end of its
  // output.
  EXPECT_TRUE(std::regex_search(pages, std::regex("content:\n +\\d+ 0 R\n +\\d+ 0 R\n*$")))
      << pages;
  // Both rectangles are drawn: red at the top right.
  sheaf_test::ProgramResult rendered = sheaf_test::run_program(
      {"pdftoppm", "-r", "72", "-x", "125", "-y", "75", "-W", "1", "-H", "1", path});
  ASSERT_EQ(rendered.exit_status, 0);
  const std::string& pixel = rendered.out;
  ASSERT_GE(pixel.size(), 3u);
  // The rendered image ends with the RGB bytes of its single pixel, which must be the red fill.
  EXPECT_EQ(pixel.substr(pixel.size() - 3), std::string("\xFF\x00\x00", 3));
}

// Each case runs on its own page, so one setting cannot leak into the next. Only render mode reads
// back changed: 2.7 truncates to 2.
TEST(Parameters, TextStateAndDecorationRoundTrip) {
  const struct {
    const char* keyword;
    float value, read_back;
  } kCases[] = {
      {PDW_PARAM_LEADING, 14, 14},
      {PDW_PARAM_TEXT_RISE, 3, 3},
      {PDW_PARAM_HORIZONTAL_SCALING, 80, 80},
      {PDW_PARAM_RENDER_MODE, 2.7f, 2},
      {PDW_PARAM_CHAR_SPACING, 1.5f, 1.5f},
      {PDW_PARAM_WORD_SPACING, -2, -2},
      {PDW_PARAM_TEXT_DECORATION, 1, 1},
  };
  for (const auto& k : kCases) {
    sheaf_test::draw_page([&](PdwContext* c) {
      pdw_set_parameter(c, k.keyword, k.value);
      EXPECT_FLOAT_EQ(pdw_get_parameter(c, k.keyword, 0), k.read_back) << k.keyword;
    });
  }
  // A render mode outside 0..7 is refused by the text state.
  sheaf_test::draw_page([](PdwContext* c) {
    pdw_set_parameter(c, PDW_PARAM_RENDER_MODE, 9);
    // Mode 9 is refused, so the default mode 0 is still read back.
    EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_RENDER_MODE, 0), 0);
  });
  // The decoration underlines the strings shown while it is on.
  sheaf_test::Drawn drawn = sheaf_test::draw_page(
      [](PdwContext* c) {
        // Font 0 is the Helvetica that the second callback finds.
        pdw_set_font(c, 0, 10);
        pdw_set_parameter(c, PDW_PARAM_TEXT_DECORATION, 1);
        pdw_show_text_at(c, "under", 10, 100);
        pdw_set_parameter(c, PDW_PARAM_TEXT_DECORATION, 0);
        pdw_show_text_at(c, "plain", 10, 50);
      },
      [](PdwContext* c) { pdw_find_font(c, "Helvetica", "WinAnsi", 0); });
  // Neither the text nor the decoration changes raised any report.
  EXPECT_EQ(drawn.codes, std::vector<int>{});
  size_t strokes = 0;
  // Counts a line-to followed by a stroke; restarting at at + 1 keeps one match from being counted
  // twice. One stroke means only "under" got its line.
  for (size_t at = drawn.content.find(" l\nS\n"); at != std::string::npos;
       at = drawn.content.find(" l\nS\n", at + 1))
    strokes++;
  EXPECT_EQ(strokes, 1u) << drawn.content;
}

TEST(Parameters, ReadingBack) {
  WriterErrors errors;
  sheaf_test::draw_page(
      [&](PdwContext* c) {
        // Versions are 0, whatever the context.
        EXPECT_EQ(pdw_get_parameter(nullptr, PDW_PARAM_VERSION_MAJOR, 0), 0);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_VERSION_REVISION, 5), 0);
        pdw_set_font(c, 0, 12);
        pdw_set_text_position(c, 40, 60);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_FONT, 0), 0);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_FONT_SIZE, 0), 12);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_TEXT_X, 0), 40);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_TEXT_Y, 0), 60);
        // A modifier where none belongs is reported; the value still comes.
        errors.clear();
        // A modifier on a parameter that takes none yields one range report, yet the position 40
        // is still returned.
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_TEXT_X, 1), 40);
        EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1);
        pdw_move_to(c, 7, 8);
        // The current point follows the last path operator.
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_CURRENT_X, 0), 7);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_CURRENT_Y, 0), 8);
        pdw_line_to(c, 9, 9);
        pdw_stroke_path(c);
        // Helvetica's metrics in em; a font index outside the table gives 0.
        EXPECT_FLOAT_EQ(pdw_get_parameter(c, PDW_PARAM_CAP_HEIGHT, 0), 0.718f);
        EXPECT_FLOAT_EQ(pdw_get_parameter(c, PDW_PARAM_ASCENDER, 0), 0.718f);
        EXPECT_FLOAT_EQ(pdw_get_parameter(c, PDW_PARAM_DESCENDER, 0), -0.207f);
        errors.clear();
        // Only font 0 exists, so 1, -1 and 1e30 are all outside the table: each returns 0 and adds
        // one report.
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_ASCENDER, 1), 0);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_ASCENDER, -1), 0);
        EXPECT_EQ(pdw_get_parameter(c, PDW_PARAM_ASCENDER, 1e30f), 0);
        EXPECT_EQ(errors.count(PDW_ERR_RANGE), 3);
        // Unsupported and unknown keywords give the modifier back.
        EXPECT_EQ(pdw_get_parameter(c, "debug", 7), 7);
        EXPECT_EQ(pdw_get_parameter(c, "nonsense", 0), 0);
        EXPECT_EQ(pdw_get_parameter(c, "nonsense", 3.5f), 3.5f);
        EXPECT_EQ(pdw_get_parameter(c, nullptr, 4), 4);
      },
      [](PdwContext* c) { pdw_find_font(c, "Helvetica", "WinAnsi", 0); });
}

TEST(Parameters, ImageValues) {
  sheaf_test::TempFolder dir;
  std::string jpeg = dir / "photo.jpg";
  // Produces a 64 by 48 JPEG that declares 300 pixels per inch, so the resolution queries below
  // have a known answer.
  ASSERT_EQ(sheaf_test::run_program({"convert", "-size", "64x48", "gradient:white-black",
                                     "-density", "300", "-units", "PixelsPerInch", jpeg})
                .exit_status,
            0);
  MemoryDoc doc;
  int32_t index = pdw_open_image_file(doc.ctx, PDW_IMAGE_TYPE_JPEG, jpeg.c_str());
  ASSERT_GE(index, 0);
  WriterErrors errors;
  // For image values, the modifier carries the image index as a float.
  EXPECT_EQ(pdw_get_parameter(doc.ctx, PDW_PARAM_IMAGE_WIDTH, (float)index), 64);
  EXPECT_EQ(pdw_get_parameter(doc.ctx, PDW_PARAM_IMAGE_HEIGHT, (float)index), 48);
  EXPECT_EQ(pdw_get_parameter(doc.ctx, PDW_PARAM_IMAGE_X_RESOLUTION, (float)index), 300);
  EXPECT_EQ(pdw_get_parameter(doc.ctx, PDW_PARAM_IMAGE_Y_RESOLUTION, (float)index), 300);
  // Selector 1 is width and 2 is height; any other selector gives -1.
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 1, index), 64);
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 2, index), 48);
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 3, index), -1);
  EXPECT_EQ(errors.reports().size(), 0u);
  // Indexes outside the table, or of closed images, give 0 after a report.
  for (float bad : {(float)index + 1, -1.0f, 1e10f, 40000.0f}) {
    errors.clear();
    EXPECT_EQ(pdw_get_parameter(doc.ctx, PDW_PARAM_IMAGE_WIDTH, bad), 0) << bad;
    EXPECT_EQ(errors.count(PDW_ERR_RANGE), 1) << bad;
  }
  pdw_close_image(doc.ctx, index);
  // After closing, the index answers 0 for its width.
  EXPECT_EQ(pdw_get_image_size(doc.ctx, 1, index), 0);
}
