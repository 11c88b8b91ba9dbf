// Drawing stamps on pages of an existing file: what the content streams
// say (colours, line lengths on turned pages, the order beneath and on top
// of the old content), links of stamps kept beside the page's own
// annotations, text on a turned page read upright, and the image checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw.h"

namespace {

using sheaf_test::FolderTest;
using sheaf_test::output_of;
using sheaf_test::read_file;
using sheaf_test::run_program;

// An allocator that refuses every block while refuse_blocks is set.
bool refuse_blocks = false;

void* refusing_alloc(PdwContext*, size_t size, const char*) {
  return refuse_blocks ? nullptr : malloc(size ? size : 1);
}

void* refusing_realloc(PdwContext*, void* block, size_t size, const char*) {
  return refuse_blocks ? nullptr : realloc(block, size ? size : 1);
}

void refusing_free(PdwContext*, void* block) {
  free(block);
}

class StampDrawingTest : public FolderTest {
 protected:
  // A two-page file (page k shows "doc page k") with the options given,
  // opened by handle; its streams are written uncompressed.
  int32_t open(sheaf_test::TextDocOptions options = {}) {
    file = path("in.pdf");
    options.pages = 2;
    EXPECT_TRUE(sheaf_test::write_text_document(file, options));
    old_size = read_file(file).size();
    int32_t handle = pdw_open_file_handle(file.c_str());
    EXPECT_GE(handle, 1);
    if (handle > 0) pdw_set_parameter(pdw_handle_lookup(handle), PDW_PARAM_COMPRESSION, 0);
    return handle;
  }
  // The update's bytes.
  std::string update() const { return read_file(file).substr(old_size); }

  std::string file;
  size_t old_size = 0;
};

TEST_F(StampDrawingTest, ColoursAndLayers) {
  int32_t h = open();
  ASSERT_EQ(pdw_add_text_stamp(h, 72, 72, 0, 0, "Red on top", 0x0000FF, 0, 0, 0, 0, 0, 0, 0,
                               nullptr, 12, 0, nullptr, 0),
            1);
  ASSERT_EQ(pdw_add_text_stamp(h, 72, 144, 0, 0, "Near black beneath", 0, 0, 0, 0, 0, 1, 0, 0,
                               nullptr, 12, 0, nullptr, 0),
            1);
  ASSERT_EQ(pdw_set_page_selection(h, 1, 1), 1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  std::string text = update();
  EXPECT_NE(text.find("1 0 0 rg"), std::string::npos) << text;
  EXPECT_NE(text.find("0.0039 g"), std::string::npos) << text;  // equal parts: grey
  // The page's new /Contents: save stream, the stamp beneath, the old
  // content, restore stream, the stamp on top (the stream opened after it
  // stayed empty and is not written).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("/Contents *\\[([^\\]]*)\\]"))) << text;
  std::string contents = m[1];
  std::regex ref("(\\d+) 0 R");
  std::vector<int> numbers;
  for (auto it = std::sregex_iterator(contents.begin(), contents.end(), ref);
       it != std::sregex_iterator(); ++it)
    numbers.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(numbers.size(), 5u) << contents;
  auto stream_of = [&](int number) {
    std::smatch found;
    std::regex header("(^|[^0-9])" + std::to_string(number) + " 0 obj");
    if (!std::regex_search(text, found, header)) return std::string();
    size_t at = (size_t)found.position(0);
    return text.substr(at, text.find("endstream", at) - at);
  };
  EXPECT_NE(stream_of(numbers[1]).find("(Near black beneath)"), std::string::npos);
  EXPECT_LT(numbers[2], numbers[0]);  // the old content, an object of the old file
  EXPECT_NE(stream_of(numbers[4]).find("(Red on top)"), std::string::npos);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
}

TEST_F(StampDrawingTest, ValuesOfTheWholeIntRangeDrawWithoutOverflow) {
  // Sizes, box sides, percentages, positions, offsets and rotations at the
  // ends of the range of an int: held to what a page can hold.
  const int32_t values[] = {INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, -9, 0};
  int32_t h = open();
  for (int32_t v : values) {
    const int32_t side = v < 0 ? 0 : v;  // negative sides are refused
    EXPECT_EQ(pdw_add_text_stamp(h, v, v, side, side, "box", 0, PDW_STAMP_WRAP, 0, 0, 45, 0, 0, 0,
                                 nullptr, 12, 0, nullptr, 0),
              1);
    EXPECT_EQ(pdw_add_text_stamp(h, 72, 72, 0, 0, "size", 0, PDW_STAMP_CENTER, v, v, v, 0, 0, 0,
                                 nullptr, v, 0, nullptr, 0),
              1);
    EXPECT_EQ(pdw_add_line_stamp(h, v, v, side, 0xFF, v, v, 30, 0, v, v), 1);
    EXPECT_EQ(pdw_add_line_stamp(h, 10, 10, 2, 0xFF, 0, 0, v, 0, 0, v), 1);
  }
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
}

// A stamp keeps every line, so that the height of its lines may pass the
// range of an int: 160,000 letters at the largest size, each wider than
// the page and so a line of its own. The height is held within that range,
// and the stamp's link spans from the first line's top down by that height.
TEST_F(StampDrawingTest, TheHeightOfAStampOfManyLinesIsHeldWithinItsRange) {
  int32_t h = open();
  const std::string text(160000, 'i');
  ASSERT_EQ(pdw_add_text_stamp(h, 72, 72, 0, 0, text.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
                               PDW_MAX_PAGE_SIZE, PDW_LINK_URI, "https://example.org/", 0),
            1);
  ASSERT_EQ(pdw_set_page_selection(h, 1, 1), 1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
  sheaf_test::ProgramResult listed = run_program({SHEAF_LIST_ANNOTATIONS, "--rect", file});
  ASSERT_EQ(listed.exit_status, 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listed.out, m,
                                std::regex("uri https://example.org/ @ ([-0-9.e+]+) ([-0-9.e+]+) "
                                           "([-0-9.e+]+) ([-0-9.e+]+)")))
      << listed.out;
  // The first line's top is on the page; the numbers are listed to six
  // digits.
  const double top = std::stod(m[4]), bottom = std::stod(m[2]);
  EXPECT_GT(top, 0) << listed.out;
  EXPECT_LT(top, 14400) << listed.out;
  EXPECT_NEAR(top - bottom, (double)INT32_MAX, 1e4) << listed.out;
}

TEST_F(StampDrawingTest, LineLengthFollowsTheDisplayedPage) {
  sheaf_test::TextDocOptions turned;
  turned.page_rotate = 90;
  int32_t h = open(turned);
  // Half the displayed width of a page turned by 90: half the page height.
  ASSERT_EQ(pdw_add_line_stamp(h, 10, 10, 2, 0xff0000, 0, 0, 0, 0, 50, 0), 1);
  ASSERT_EQ(pdw_set_page_selection(h, 1, 1), 1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  std::smatch m;
  std::string text = update();
  ASSERT_TRUE(
      std::regex_search(text, m, std::regex("([-0-9.]+) ([-0-9.]+) m\\s+([-0-9.]+) ([-0-9.]+) l")))
      << text;
  // Drawn turned with the page, about the box's centre: half of the A4
  // page's 841 points.
  EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), 420, 0.01);
  EXPECT_NE(text.find("0 0 1 RG"), std::string::npos);
}

TEST_F(StampDrawingTest, TextOnATurnedPageReadsUpright) {
  sheaf_test::TextDocOptions turned;
  turned.page_rotate = 90;
  int32_t h = open(turned);
  ASSERT_EQ(
      pdw_add_text_stamp(h, PDW_PLACE_TOP_LEFT, PDW_PLACE_TOP_LEFT, 0, 0, "Upright words here", 0,
                         0, 0, 0, 0, 0, 0, 300, nullptr, 14, 0, nullptr, 0),
      1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  // The displayed page (the A4 page on its side) rendered at 36 dpi: the
  // words lie along its top edge from the left, a band wider than high.
  std::string base = path("render");
  ASSERT_EQ(run_program(
                {"pdftoppm", "-r", "36", "-gray", "-singlefile", "-f", "1", "-l", "1", file, base})
                .exit_status,
            0);
  std::string pgm = read_file(base + ".pgm");
  int width = 0, height = 0, depth = 0, header = 0;
  ASSERT_EQ(sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &header), 3);
  EXPECT_GT(width, height);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < 40 && y < height; y++) {
    for (int x = 0; x < width / 2; x++) {
      if ((unsigned char)pgm[(size_t)header + 1 + (size_t)y * width + x] > 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no ink along the top edge";
  EXPECT_LT(left, 5);
  EXPECT_LT(top, 8);
  EXPECT_GT(right - left, 4 * (bottom - top + 1));
}

// Text wrapped in a box stays within the box: the lines broken at blanks
// and the lines that break a word longer than the box, at every size.
TEST_F(StampDrawingTest, WrappedTextStaysWithinItsBox) {
  const int32_t kLeft = 100, kWidth = 200;
  int32_t h = open();
  std::string text = "Wrapped words before ";
  for (int k = 0; k < 8; ++k) text += "longword" + std::to_string(k);
  text += " and after it";
  for (int32_t size = 9; size <= 14; ++size) {
    ASSERT_EQ(pdw_add_text_stamp(h, kLeft, 20 + 135 * (size - 9), kWidth, 0, text.c_str(), 0,
                                 PDW_STAMP_WRAP, 0, 0, 0, 0, 0, 0, nullptr, size, 0, nullptr, 0),
              1);
  }
  ASSERT_EQ(pdw_set_page_selection(h, 1, 1), 1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  std::string boxes = output_of({"pdftotext", "-q", "-bbox", "-f", "1", "-l", "1", file, "-"});
  std::regex word("<word xMin=\"([-0-9.]+)\" yMin=\"[-0-9.]+\" xMax=\"([-0-9.]+)\"[^>]*>([^<]*)<");
  int words = 0;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
       it != std::sregex_iterator(); ++it) {
    const std::string shown = (*it)[3];
    if (shown == "doc" || shown == "page" || shown == "1") continue;
    ++words;
    EXPECT_GE(std::stod((*it)[1]), kLeft) << shown;
    EXPECT_LE(std::stod((*it)[2]), kLeft + kWidth) << shown;
  }
  EXPECT_GT(words, 6 * 5);
}

// A text stamp shows its text, given in the system code page, with that
// code page's glyphs, whatever the length of the code page's name.
TEST_F(StampDrawingTest, TextIsShownInTheSystemCodePage) {
  // Names of 64 bytes or more: blanks after the name, a list of suffixes.
  const std::string padded = "ISO-8859-2" + std::string(60, ' ');
  const std::string suffixes = "CP1250//TRANSLIT,IGNORE,TRANSLIT,IGNORE,TRANSLIT,IGNORE,TRANSLIT";
  const struct {
    const char* code_page;
    const char* text;   // in the code page
    const char* shown;  // in UTF-8
  } cases[] = {
      {padded.c_str(),
       "\xA3\xF3"
       "d\xBC \xBB",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\xA5"},
      {suffixes.c_str(),
       "\xA3\xF3"
       "d\x9F \x8A",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\xA0"},
  };
  for (const auto& c : cases) {
    sheaf_test::ScopedEnvironment code_page("SHEAF_CODEPAGE", c.code_page);
    int32_t h = open();
    ASSERT_EQ(pdw_add_text_stamp(h, 72, 72, 0, 0, c.text, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 14, 0,
                                 nullptr, 0),
              1);
    ASSERT_EQ(pdw_set_page_selection(h, 1, 1), 1);
    ASSERT_EQ(pdw_close_file_handle(h), 1);
    const std::string shown = output_of({"pdftotext", "-q", "-f", "1", "-l", "1", file, "-"});
    EXPECT_NE(shown.find(std::string(c.shown) + "\n"), std::string::npos) << c.code_page << shown;
  }
}

TEST_F(StampDrawingTest, LinksJoinThePagesOwnAnnotations) {
  sheaf_test::TextDocOptions linked;
  linked.link_annotations = true;
  int32_t h = open(linked);
  ASSERT_EQ(pdw_add_text_stamp(h, 72, 72, 0, 0, "Visit", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 12,
                               PDW_LINK_URI, "https://example.org/a(b)", 0),
            1);
  ASSERT_EQ(pdw_add_text_stamp(h, 72, 144, 0, 0, "Go to the last page", 0, 0, 0, 0, 0, 0, 0, 0,
                               nullptr, 12, PDW_LINK_PAGE, nullptr, 99),
            1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
  std::string urls = output_of({"pdfinfo", "-url", file});
  EXPECT_NE(urls.find("https://example.org/a(b)"), std::string::npos) << urls;
  sheaf_test::ProgramResult listed = run_program({SHEAF_LIST_ANNOTATIONS, file});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  // Each page: its own link to the other page, then the two new ones (the
  // page beyond the last is the last).
  EXPECT_EQ(list,
            "page 2 | uri https://example.org/a(b) | page 2\n"
            "page 1 | uri https://example.org/a(b) | page 2\n")
      << list;
}

TEST_F(StampDrawingTest, ImageFilesAreCheckedBeforeAnyPage) {
  int32_t h = open();
  PdwContext* ctx = pdw_handle_lookup(h);
  std::string wide = path("wide.jpg"), small = path("small.jpg"), junk = path("junk.bin");
  ASSERT_EQ(sheaf_test::run_in_turn({{"convert", "-size", "14400x1", "xc:blue", wide},
                                     {"convert", "-size", "40x20", "xc:red", small}})
                .exit_status,
            0);
  sheaf_test::write_file(junk, "0123456789");
  PdwStampEntry entry = {};
  entry.kind = PDW_STAMP_IMAGE;
  entry.file_name = const_cast<char*>(wide.c_str());
  EXPECT_EQ(pdw_open_stamp_image(ctx, &entry), -1);
  EXPECT_EQ(entry.image, -1);
  entry.file_name = const_cast<char*>(junk.c_str());
  EXPECT_EQ(pdw_open_stamp_image(ctx, &entry), 0);
  std::string missing = path("missing.jpg");
  entry.file_name = const_cast<char*>(missing.c_str());
  EXPECT_EQ(pdw_open_stamp_image(ctx, &entry), 0);

  // Width 0 with a width percentage of 50: half the image's size.
  ASSERT_EQ(pdw_add_image_stamp(h, 100, 100, 0, 0, small.c_str(), 0, 0, 0, 0, 50, 0, 0, nullptr, 0),
            1);
  ASSERT_EQ(pdw_close_file_handle(h), 1);
  std::string list = output_of({"pdfimages", "-list", file});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(list, m,
                                std::regex("\\n +1 +0 image +40 +20 .* (\\d+) +(\\d+) "
                                           "+[0-9.]+[KMB]")))
      << list;
  // 40 pixels over 20 points across, 20 pixels over 20 points down.
  EXPECT_EQ(m[1], "144");
  EXPECT_EQ(m[2], "72");
}

}  // namespace

// A text stamp whose font cannot be had for memory is reported once, as
// the font's memory; one whose font is not found at all is reported as a
// stamp not drawn.
TEST(TextStampFont, MemoryRefusedForTheFontIsReportedOnce) {
  PdwContext* ctx = pdw_new_ex(nullptr, refusing_alloc, refusing_realloc, refusing_free, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(pdw_open_output(ctx, nullptr), PDW_OK);
  pdw_begin_page(ctx, 200, 200, 0);
  PdwStampEntry entry = {};
  entry.kind = PDW_STAMP_TEXT;
  entry.x = 10;
  entry.y = 10;
  entry.size = 12;
  char text[] = "Stamped";
  entry.text = text;
  snprintf(entry.font_name, sizeof entry.font_name, "%s", "Helvetica");
  using Reports = std::vector<std::pair<int, std::string>>;
  Reports refused, missing;
  {
    sheaf_test::WriterErrors errors;
    refuse_blocks = true;
    EXPECT_EQ(pdw_draw_text_stamp(ctx, &entry), 0);
    refuse_blocks = false;
    refused = errors.reports();
    errors.clear();
    snprintf(entry.font_name, sizeof entry.font_name, "%s", "NoSuchFontAnywhere");
    EXPECT_EQ(pdw_draw_text_stamp(ctx, &entry), 0);
    missing = errors.reports();
  }
  EXPECT_EQ(refused, (Reports{{PDW_ERR_RESOURCE, "no memory for the font Helvetica"}}));
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing.back(),
            (std::pair<int, std::string>{PDW_ERR_RESOURCE,
                                         "text stamp not drawn: no font NoSuchFontAnywhere"}));
  pdw_end_page(ctx);
  pdw_delete(ctx);
}
