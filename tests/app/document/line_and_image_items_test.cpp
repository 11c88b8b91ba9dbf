// Line and image items drawn through DocumentHandle::draw_items on new pages
// and on pages of opened files: line lengths from the page size (turned
// pages too), image sizes from boxes and percentages as pdfimages reads
// them, refused images and the mask flag after them, links, offsets, and the layer
// beneath the old content.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using namespace sheaf_test;

namespace {

LineItem* line_item(int width_percent, int height_percent) {
  LineItem* item = new LineItem();
  item->x = item->y = 100;
  item->thickness = 2;
  item->width_percent = width_percent;
  item->height_percent = height_percent;
  return item;
}

ImageItem* image_item(const std::string& file, int box_width, int width_percent) {
  ImageItem* item = new ImageItem();
  item->file_name = strdup(file.c_str());
  item->x = item->y = 20;
  item->box_width = box_width;
  item->width_percent = width_percent;
  return item;
}

// The lengths of the lines that the page streams of file draw ("x y m
// x2 y2 l"), read from qpdf's uncompressed form.
std::vector<double> line_lengths(const std::string& file) {
  std::string qdf = output_of({"qpdf", "--qdf", "--object-streams=disable", file, "-"});
  std::vector<double> lengths;
  const std::regex line("(-?[0-9.]+) (-?[0-9.]+) m\\s+(-?[0-9.]+) (-?[0-9.]+) l");
  for (std::sregex_iterator it(qdf.begin(), qdf.end(), line), end; it != end; ++it)
    lengths.push_back(std::stod((*it)[3]) - std::stod((*it)[1]));
  return lengths;
}

// pdfimages -list rows: page, width, height, x-ppi, y-ppi of each placement.
struct ImageRow {
  int page, width, height, x_ppi, y_ppi;
};
std::vector<ImageRow> image_rows(const std::string& file) {
  std::string list = output_of({"pdfimages", "-list", file});
  std::vector<ImageRow> rows;
  const std::regex row(
      "\\n +(\\d+) +\\d+ +image +(\\d+) +(\\d+) +\\S+ +\\d+ +\\d+ +\\S+ +\\S+ +\\d+ +\\d+ +(\\d+) "
      "+(\\d+) ");
  for (std::sregex_iterator it(list.begin(), list.end(), row), end; it != end; ++it)
    rows.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]),
                    std::stoi((*it)[4]), std::stoi((*it)[5])});
  return rows;
}

// Page 1 of file rendered at 72 dpi (a pixel a point, y downward, the crop
// box) as PPM samples of a 300 x 300 page; empty when it is not that.
std::string rendered(const std::string& file) {
  const std::string ppm = file + ".page";
  if (run_program({"pdftoppm", "-r", "72", "-cropbox", "-singlefile", file, ppm}).exit_status != 0)
    return "";
  const std::string data = read_file(ppm + ".ppm");
  const std::string header = "P6\n300 300\n255\n";
  if (data.compare(0, header.size(), header) != 0) return "";
  return data.substr(header.size());
}

// The colour at (x, y) of samples of a page width pixels wide, as "rrggbb".
std::string pixel_at(const std::string& samples, int width, int x, int y) {
  const size_t at = 3 * (static_cast<size_t>(y) * width + x);
  if (at + 3 > samples.size()) return "";
  char rgb[8];
  std::snprintf(rgb, sizeof rgb, "%02x%02x%02x", static_cast<unsigned char>(samples[at]),
                static_cast<unsigned char>(samples[at + 1]),
                static_cast<unsigned char>(samples[at + 2]));
  return rgb;
}

class LineAndImageItemsTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    png = path("red.png");
    ASSERT_EQ(run_program({"convert", "-size", "40x20", "xc:red", png}).exit_status, 0);
  }

  // A new file of one width x height page with spec's items; the result of
  // draw_items.
  int draw_on_new_page(const std::string& file, PageSpec* spec, int width = 300, int height = 400) {
    DocumentHandle handle;
    EXPECT_EQ(handle.create(file.c_str(), 14), 1);
    PdwContext* writer = handle.writer();
    pdw_begin_page(writer, static_cast<float>(width), static_cast<float>(height), 0);
    const int drawn = handle.draw_items(spec);
    mask_after = pdw_mask_next_image(writer);
    pdw_end_page(writer);
    EXPECT_EQ(handle.close(), 1);
    return drawn;
  }
  // Draws spec's items onto page 1 of file (opened), or with any other mode
  // onto a new page inserted before it; the result of add.
  int draw_on_opened_page(const std::string& file, PageSpec* spec,
                          int mode = DocumentHandle::kDrawOnPages) {
    DocumentHandle handle;
    EXPECT_EQ(handle.open(file.c_str(), nullptr, nullptr), 1);
    int added = handle.add(spec, mode, 1);
    mask_after = pdw_mask_next_image(handle.writer());
    EXPECT_EQ(handle.close(), 1);
    return added;
  }
  // A two-page text document (pages 595.3 x 841.9) with /Rotate on each
  // page.
  std::string opened_file(const std::string& name, int rotate = 0) {
    TextDocOptions options;
    options.pages = 2;
    options.page_rotate = rotate;
    std::string file = path(name);
    EXPECT_TRUE(write_text_document(file, options));
    return file;
  }

  // A one-page file whose page has the entries given and the content.
  std::string one_page_file(const std::string& name, const std::string& page_entries,
                            const std::string& content) {
    Builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R " + page_entries + " /Contents 4 0 R >>");
    b.add_stream("", content);
    const std::string file = path(name);
    EXPECT_TRUE(b.write(file, 1));
    return file;
  }

  std::string png;
  int mask_after = -1;
};

}  // namespace

TEST_F(LineAndImageItemsTest, LineLengthsFollowThePageAsDisplayed) {
  struct Case {
    const char* name;
    int rotate;  // -1: a new 300 x 400 page; else an opened page turned so
    int width_percent, height_percent;
    double length;
  };
  const Case kCases[] = {
      {"new page, whole width", -1, 0, 0, 300},
      {"new page, half the width", -1, 50, 0, 150},
      {"new page, the height wins", -1, 50, 25, 100},
      {"opened page, half the width", 0, 50, 0, 297},
      {"opened page turned 90, half the displayed width", 90, 50, 0, 420},
      {"opened page turned 90, half the displayed height", 90, 0, 50, 297},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PageSpec spec;
    ASSERT_EQ(spec.append_item(PAGE_ITEM_LINE, line_item(c.width_percent, c.height_percent)), 1);
    std::string file = path("line.pdf");
    if (c.rotate < 0) {
      ASSERT_EQ(draw_on_new_page(file, &spec), 1);
    } else {
      file = opened_file("turned.pdf", c.rotate);
      ASSERT_EQ(draw_on_opened_page(file, &spec), 1);
    }
    std::string message;
    EXPECT_TRUE(check_pdf(file, -1, &message)) << message;
    const std::vector<double> lengths = line_lengths(file);
    ASSERT_EQ(lengths.size(), 1u);
    EXPECT_NEAR(lengths[0], c.length, 0.01);
  }
}

TEST_F(LineAndImageItemsTest, ImagesOfEveryTypeScaledByBoxOrPercentage) {
  // 40 x 20 pixels of each type (the GIF one with 8-bit codes); the TIFF one
  // is taken from its first page although the item names page 0.
  const std::string jpeg = path("red.jpg"), gif = path("red.gif"), tiff = path("red.tif");
  ASSERT_EQ(run_program({"convert", png, jpeg}).exit_status, 0);
  ASSERT_EQ(run_program({"convert", "-size", "40x20", "-seed", "3", "plasma:", "+dither", "-colors",
                         "200", gif})
                .exit_status,
            0);
  ASSERT_EQ(
      run_program({"convert", png, "-type", "TrueColor", "-compress", "LZW", tiff}).exit_status, 0);
  struct Case {
    const std::string* file;
    int box_width, width_percent;
    int x_ppi, y_ppi;  // 40 x 20 pixels over the drawn size in points
  };
  const Case kCases[] = {
      {&png, 0, 50, 144, 72},   // half the width: 20 points across
      {&png, 200, 50, 14, 72},  // the box's 200 points; the percentage is ignored
      {&jpeg, 80, 0, 36, 72},  {&gif, 0, 0, 72, 72}, {&tiff, 0, 200, 36, 72},
  };
  const char* const kPlaces[] = {"new page", "opened page", "page inserted into an opened file"};
  for (int place = 0; place < 3; ++place) {
    SCOPED_TRACE(kPlaces[place]);
    PageSpec spec;
    for (const Case& c : kCases)
      ASSERT_EQ(
          spec.append_item(PAGE_ITEM_IMAGE, image_item(*c.file, c.box_width, c.width_percent)), 1);
    std::string file = path("images.pdf");
    if (place > 0) {
      file = opened_file("opened.pdf");
      ASSERT_EQ(draw_on_opened_page(file, &spec, place == 1 ? DocumentHandle::kDrawOnPages : 0), 1);
    } else {
      ASSERT_EQ(draw_on_new_page(file, &spec), 1);
    }
    std::string message;
    EXPECT_TRUE(check_pdf(file, -1, &message)) << message;
    EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
    const std::vector<ImageRow> rows = image_rows(file);
    ASSERT_EQ(rows.size(), std::size(kCases));
    for (size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(rows[k].page, 1);
      EXPECT_EQ(rows[k].width, 40);
      EXPECT_EQ(rows[k].height, 20);
      EXPECT_EQ(rows[k].x_ppi, kCases[k].x_ppi);
      EXPECT_EQ(rows[k].y_ppi, kCases[k].y_ppi);
    }
    EXPECT_EQ(mask_after, 0);
  }
}

TEST_F(LineAndImageItemsTest, RefusedImagesDrawNothingAndLeaveTheMaskFlagClear) {
  const std::string wide = path("wide.png"), junk = path("junk.png"), cut = path("cut.png");
  ASSERT_EQ(run_program({"convert", "-size", "14400x1", "xc:blue", wide}).exit_status, 0);
  write_file(junk, "0123456789");
  write_file(cut, read_file(png).substr(0, 40));  // a PNG signature, then nothing usable
  const std::string kRefused[] = {wide, junk, cut, path("missing.png"), dir, ""};
  for (const std::string& name : kRefused) {
    SCOPED_TRACE(name);
    PageSpec spec;
    ASSERT_EQ(spec.append_item(PAGE_ITEM_IMAGE, image_item(name, 0, 0)), 1);
    // The items after a refused one are drawn all the same.
    ASSERT_EQ(spec.append_item(PAGE_ITEM_IMAGE, image_item(png, 0, 0)), 1);
    const std::string file = path("refused.pdf");
    EXPECT_EQ(draw_on_new_page(file, &spec), 0);
    EXPECT_EQ(mask_after, 0);
    EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
    const std::vector<ImageRow> rows = image_rows(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].width, 40);
  }
  // A new page whose item cannot be drawn is still added, and add says so.
  PageSpec spec(0, 300, 400, 0);
  ASSERT_EQ(spec.append_item(PAGE_ITEM_IMAGE, image_item(path("missing.png"), 0, 0)), 1);
  const std::string made = path("made.pdf");
  {
    DocumentHandle handle;
    ASSERT_EQ(handle.create(made.c_str(), 14), 1);
    EXPECT_EQ(handle.add(&spec, -1, -1), 0);
    EXPECT_EQ(handle.close(), 1);
  }
  EXPECT_TRUE(check_pdf(made, 1));
  const std::string opened = opened_file("opened.pdf");
  EXPECT_EQ(draw_on_opened_page(opened, &spec, 2), 0);
  EXPECT_TRUE(check_pdf(opened, 3));
}

TEST_F(LineAndImageItemsTest, ImageLinks) {
  struct Case {
    int kind;
    const char* target;
    int page;
    const char* listed;  // list_annotations' description
  };
  const Case kCases[] = {
      {PDW_LINK_URI, "https://example.org/a", 0, "uri https://example.org/a"},
      {PDW_LINK_PAGE, nullptr, 50, "page 2"},  // beyond the last page: the last
      {PDW_LINK_PAGE, nullptr, -3, "page 1"},
      {PDW_LINK_LAUNCH, "dir\\other.pdf", 0, "launch dir/other.pdf"},
      {PDW_LINK_FILE, "other.pdf", 0, "file other.pdf page 1"},
      {PDW_LINK_URI, "", 0, nullptr},  // no target, no link
  };
  PageSpec spec;
  std::string expected = "page 2";  // the page's own link
  for (const Case& c : kCases) {
    ImageItem* item = image_item(png, 0, 0);
    item->rotation = c.kind == PDW_LINK_PAGE ? 30 : 0;
    item->link_kind = c.kind;
    item->link_target = c.target ? strdup(c.target) : nullptr;
    item->link_page = c.page;
    ASSERT_EQ(spec.append_item(PAGE_ITEM_IMAGE, item), 1);
    if (c.listed) expected += std::string(" | ") + c.listed;
  }
  TextDocOptions options;
  options.pages = 2;
  options.link_annotations = true;
  const std::string file = path("links.pdf");
  ASSERT_TRUE(write_text_document(file, options));
  ASSERT_EQ(draw_on_opened_page(file, &spec), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);
  std::string urls = output_of({"pdfinfo", "-url", file});
  EXPECT_TRUE(std::regex_search(urls, std::regex("\\n +1 +Annotation +https://example.org/a\\n")))
      << urls;
  ProgramResult listed = run_program({SHEAF_LIST_ANNOTATIONS, file});
  ASSERT_EQ(listed.exit_status, 0);
  const std::string& list = listed.out;
  EXPECT_EQ(list.substr(0, list.find('\n')), expected) << list;
}

TEST_F(LineAndImageItemsTest, LayersAndTurnsAsRendered) {
  // A 300 x 300 page whose upper half is black.
  const std::string file =
      one_page_file("layers.pdf", "/MediaBox [0 0 300 300]", "0 0 0 rg 0 150 300 150 re f");

  PageSpec spec;
  ImageItem* beneath = image_item(png, 0, 0);  // red, 40 x 20 at (20, 20)
  beneath->layer = 1;
  ImageItem* above = image_item(png, 0, 0);
  above->x = 100;
  ImageItem* turned = image_item(png, 0, 0);  // 20 x 40 at the bottom's middle
  turned->x = turned->y = PDW_PLACE_BOTTOM;
  turned->rotation = 90;
  // Three blue lines 4 points thick from x = 20, 150 points long.
  LineItem* line_beneath = line_item(50, 0);  // at y = 100
  line_beneath->layer = 1;
  LineItem* line_above = line_item(50, 0);
  line_above->y = 120;
  LineItem* line_moved = line_item(50, 0);  // from (20, 200), moved 100 right and 50 down
  line_moved->y = 200;
  line_moved->offset_x = 100;
  line_moved->offset_y = 50;
  for (ImageItem* item : {beneath, above, turned}) spec.append_item(PAGE_ITEM_IMAGE, item);
  for (LineItem* item : {line_beneath, line_above, line_moved}) {
    item->x = 20;
    item->thickness = 4;
    item->color = 0xFF0000;
    spec.append_item(PAGE_ITEM_LINE, item);
  }
  ASSERT_EQ(draw_on_opened_page(file, &spec), 1);
  EXPECT_EQ(run_program({"qpdf", "--check", file}).exit_status, 0);

  const std::string page = rendered(file);
  ASSERT_FALSE(page.empty());
  auto pixel = [&](int x, int y) { return pixel_at(page, 300, x, y); };
  EXPECT_EQ(pixel(40, 30), "000000");    // the image beneath, covered
  EXPECT_EQ(pixel(120, 30), "ff0000");   // the image above
  EXPECT_EQ(pixel(60, 102), "000000");   // the line beneath, covered
  EXPECT_EQ(pixel(60, 122), "0000ff");   // the line above
  EXPECT_EQ(pixel(260, 252), "0000ff");  // the moved line, from (120, 250) on
  EXPECT_EQ(pixel(110, 252), "ffffff");
  EXPECT_EQ(pixel(150, 262), "ff0000");  // the turned image stands 40 points tall
  EXPECT_EQ(pixel(135, 280), "ffffff");  // and 20 wide
}

TEST_F(LineAndImageItemsTest, TurnedLineOnACroppedPageTurnsAboutItsCentre) {
  // The page shows 300 x 300 points from (100, 100) on.
  const std::string file =
      one_page_file("cropped.pdf", "/MediaBox [0 0 400 400] /CropBox [100 100 400 400]", "");
  PageSpec spec;
  LineItem* line = line_item(20, 0);  // 60 points long (exactly), upright in the middle
  line->x = line->y = PDW_PLACE_CENTER;
  line->rotation = 90;
  line->thickness = 4;
  line->color = 0xFF0000;
  spec.append_item(PAGE_ITEM_LINE, line);
  ASSERT_EQ(draw_on_opened_page(file, &spec), 1);
  const std::string page = rendered(file);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(pixel_at(page, 300, 150, 125), "0000ff");
  EXPECT_EQ(pixel_at(page, 300, 150, 175), "0000ff");
  EXPECT_EQ(pixel_at(page, 300, 150, 115), "ffffff");
  EXPECT_EQ(pixel_at(page, 300, 165, 150), "ffffff");
}
