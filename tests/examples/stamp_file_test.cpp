// The stamp example over the handle interface: its showcase, and text,
// image and line stamps on the even, odd and last pages of a file in
// qpdf's classic form, each run appending an update that keeps the old
// bytes; a stamp beneath the page's content is hidden by an opaque box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "writer/pdw.h"

using sheaf_test::FolderTest;
using sheaf_test::output_of;
using sheaf_test::page_texts;
using sheaf_test::read_file;
using sheaf_test::run_program;

namespace {

const std::string kProgram = std::string(SHEAF_EXAMPLES_DIR) + "/stamp_file";

// The pages (from 1) whose text holds needle.
std::vector<int> pages_with(const std::string& pdf, const std::string& needle) {
  std::vector<int> found;
  std::vector<std::string> pages = page_texts(pdf);
  for (size_t i = 0; i < pages.size(); i++)
    if (pages[i].find(needle) != std::string::npos) found.push_back((int)i + 1);
  return found;
}

// The pages (from 1) that pdfimages -list shows an image on.
std::vector<int> image_pages(const std::string& pdf) {
  // The first word of each line after the two of the heading.
  std::istringstream rows(output_of({"pdfimages", "-list", pdf}));
  std::vector<int> pages;
  int row = 0;
  for (std::string line; std::getline(rows, line);) {
    std::istringstream words(line);
    int page;
    if (++row > 2 && words >> page) pages.push_back(page);
  }
  return pages;
}

// The RGB pixel at (x, y) points from the top-left corner of page, rendered
// at 36 dpi (two points a pixel).
struct Rgb {
  int r = -1, g = -1, b = -1;
};
Rgb pixel(const std::string& pdf, int page, int x, int y, const std::string& folder) {
  std::string n = std::to_string(page), base = folder + "/render";
  Rgb rgb;
  if (run_program({"pdftoppm", "-r", "36", "-singlefile", "-f", n, "-l", n, pdf, base})
          .exit_status != 0)
    return rgb;
  std::string ppm = read_file(base + ".ppm");
  int width = 0, height = 0, depth = 0, header = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &depth, &header) != 3) return rgb;
  size_t at = (size_t)header + 1 + 3 * ((size_t)(y / 2) * width + (size_t)(x / 2));
  if (at + 3 > ppm.size()) return rgb;
  rgb.r = (unsigned char)ppm[at];
  rgb.g = (unsigned char)ppm[at + 1];
  rgb.b = (unsigned char)ppm[at + 2];
  return rgb;
}

// Six letter pages, each with its text and an opaque grey box over
// (100, 100)-(300, 300), written by the writer and rewritten by qpdf in its
// classic form (cross-reference table, no object streams).
bool make_classic_input(const std::string& path, const std::string& folder) {
  std::string source = folder + "/source.pdf";
  PdwContext* ctx = pdw_create_file(source.c_str(), 14);
  if (!ctx) return false;
  int font = pdw_find_font(ctx, "Times-Roman", "WinAnsi", 0);
  for (int page = 1; page <= 6; page++) {
    pdw_begin_page(ctx, 612, 792, 0);
    pdw_set_font(ctx, font, 18);
    pdw_show_text_at(ctx, ("Body of page " + std::to_string(page)).c_str(), 72, 720);
    pdw_set_color(ctx, PDW_COLOR_KEY_FILL, PDW_SPACE_KEY_GRAY, 0.5f, 0, 0, 0);
    pdw_rect(ctx, 100, 100, 200, 200);
    pdw_fill_path(ctx);
    pdw_end_page(ctx);
  }
  return pdw_finish_file(ctx) == 1 &&
         run_program({"qpdf", "--object-streams=disable", source, path}).exit_status == 0;
}

}  // namespace

class StampFile : public FolderTest {
 protected:
  // Runs the example: out from in with the options; checks that it
  // succeeded, that qpdf finds no fault and that in's bytes begin out.
  void stamp(const std::string& out, const std::string& in, std::vector<std::string> options) {
    std::vector<std::string> argv = {kProgram, out, in};
    argv.insert(argv.end(), options.begin(), options.end());
    auto made = run_program(argv);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_EQ(run_program({"qpdf", "--check", out}).exit_status, 0);
    std::string before = read_file(in), after = read_file(out);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(run_program({"cmp", "-n", std::to_string(before.size()), in, out}).exit_status, 0);
  }
};

TEST_F(StampFile, StampsLandOnTheSelectedPagesOnly) {
  std::string in = path("in.pdf"), red = path("red.jpg");
  ASSERT_TRUE(make_classic_input(in, dir));
  ASSERT_EQ(run_program({"convert", "-size", "40x40", "xc:red", red}).exit_status, 0);
  std::string even = path("even.pdf"), odd = path("odd.pdf"), last = path("last.pdf");

  stamp(even, in, {"-pages", "even", "-at", "1", "-text", "Even stamp \\p of \\c"});
  EXPECT_EQ(pages_with(even, "Even stamp"), (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(pages_with(even, "Even stamp 4 of 6"), (std::vector<int>{4}));

  // An image on top of the box on the odd pages.
  stamp(odd, even, {"-pages", "odd", "-at", "150,550", "-image", red});
  EXPECT_EQ(image_pages(odd), (std::vector<int>{1, 3, 5}));

  // On the last page: the image beneath the page's content, and a blue rule.
  stamp(last, odd,
        {"-pages", "last", "-beneath", "-at", "150,550", "-image", red, "-above", "-at", "1",
         "-offset", "0,40", "-thick", "4", "-percent", "50,0", "-color", "0000FF", "-line"});
  EXPECT_EQ(image_pages(last), (std::vector<int>{1, 3, 5, 6}));
  EXPECT_EQ(pages_with(last, "Body of page 6"), (std::vector<int>{6}));

  Rgb on_top = pixel(last, 5, 170, 570, dir);
  EXPECT_GT(on_top.r, 200);
  EXPECT_LT(on_top.g, 60);
  Rgb hidden = pixel(last, 6, 170, 570, dir);
  EXPECT_NEAR(hidden.r, 127, 4);
  EXPECT_EQ(hidden.r, hidden.g);
  Rgb rule = pixel(last, 6, 100, 45, dir);
  EXPECT_LT(rule.r, 80);
  EXPECT_GT(rule.b, 180);
  Rgb no_rule = pixel(last, 5, 100, 45, dir);
  EXPECT_GT(no_rule.r, 240);
}

TEST_F(StampFile, ShowcaseIsOneCommand) {
  std::string out = path("showcase.pdf");
  auto made = run_program({kProgram, out});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 6, &message)) << message;
  std::vector<std::string> pages = page_texts(out);
  ASSERT_EQ(pages.size(), 6u);
  for (int p = 1; p <= 6; p++) {
    std::string footer = "Page " + std::to_string(p) + " of 6";
    EXPECT_NE(pages[p - 1].find(footer), std::string::npos) << pages[p - 1];
  }
  EXPECT_EQ(image_pages(out), (std::vector<int>{2, 4, 6}));
  // Four updates, one a run of the stamp pass.
  std::string text = read_file(out);
  size_t updates = 0;
  for (size_t at = 0; (at = text.find("/Prev", at)) != std::string::npos; at++) updates++;
  EXPECT_EQ(updates, 4u);

  auto usage = run_program({kProgram});
  EXPECT_EQ(usage.exit_status, 2);
  auto same = run_program({kProgram, out, out, "-text", "x"});
  EXPECT_NE(same.exit_status, 0);
  auto bad = run_program({kProgram, path("o.pdf"), out, "-pages", "sometimes"});
  EXPECT_NE(bad.exit_status, 0);
  EXPECT_NE(bad.err.find("-pages sometimes"), std::string::npos) << bad.err;
}
