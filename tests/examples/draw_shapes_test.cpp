// The shapes example: its page passes qpdf, renders without a message, and
// its red rectangle comes out pure red.
#include <gtest/gtest.h>

#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;

namespace {

// The RGB pixel at (x, y) of a binary PPM (P6, maxval 255), or {-1, -1, -1}.
struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
Pixel ppm_pixel(const std::string& ppm, int x, int y) {
  int width = 0, height = 0, maxval = 0, used = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 || maxval != 255 ||
      x < 0 || y < 0 || x >= width || y >= height) {
    return {-1, -1, -1};
  }
  size_t at = (size_t)used + 1 + ((size_t)y * (size_t)width + (size_t)x) * 3;
  if (at + 3 > ppm.size()) return {-1, -1, -1};
  return {(unsigned char)ppm[at], (unsigned char)ppm[at + 1], (unsigned char)ppm[at + 2]};
}

}  // namespace

class DrawShapes : public FolderTest {};

TEST_F(DrawShapes, ShowcaseChecksRendersAndIsRed) {
  std::string out = path("shapes.pdf");
  auto made = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/draw_shapes", out});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  auto rendered = run_program({"pdftoppm", "-r", "72", "-singlefile", out, path("page")});
  EXPECT_EQ(rendered.exit_status, 0);
  EXPECT_EQ(rendered.err, "");
  std::string ppm = sheaf_test::read_file(path("page.ppm"));
  // The rectangle spans 30..150 x 600..720 points on a 792-point page.
  EXPECT_EQ(ppm_pixel(ppm, 90, 792 - 660), (Pixel{255, 0, 0}));
  EXPECT_EQ(ppm_pixel(ppm, 31, 792 - 601), (Pixel{255, 0, 0}));
  EXPECT_EQ(ppm_pixel(ppm, 149, 792 - 719), (Pixel{255, 0, 0}));
  EXPECT_EQ(ppm_pixel(ppm, 10, 10), (Pixel{255, 255, 255}));

  auto usage = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/draw_shapes"});
  EXPECT_EQ(usage.exit_status, 2);
}
