// The image example: its showcase (every kind of image the readers know)
// and its one-image-a-page documents pass qpdf and list their images as
// expected; a file it cannot open is named and makes it fail.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using sheaf_test::FolderTest;
using sheaf_test::ProgramResult;
using sheaf_test::run_program;

namespace {

const std::string kProgram = std::string(SHEAF_EXAMPLES_DIR) + "/place_images";

// The rows of pdfimages -list for the file's images.
int jpeg_images(const std::string& pdf, std::string* list) {
  ProgramResult run = run_program({"pdfimages", "-list", pdf});
  *list = run.out;
  if (run.exit_status != 0) return -1;
  std::regex row(" image +\\d+ +\\d+ +\\w+ +\\d +8 +jpeg ");
  return (int)std::distance(std::sregex_iterator(list->begin(), list->end(), row),
                            std::sregex_iterator());
}

}  // namespace

class PlaceImages : public FolderTest {};

TEST_F(PlaceImages, ShowcaseHoldsEveryKindOnce) {
  std::string out = path("showcase.pdf");
  auto made = run_program({kProgram, out});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 1, &message)) << message;
  std::string list;
  // Four kinds of JPEG, the first placed twice.
  EXPECT_EQ(jpeg_images(out, &list), 5) << list;
  for (const char* color : {" gray ", " rgb ", " cmyk "})
    EXPECT_NE(list.find(color), std::string::npos) << color << list;
  // The fax TIFF in its strips, the palette TIFF and the GIF as indexed
  // images, the GIF's transparent colour as a colour-key mask.
  EXPECT_TRUE(std::regex_search(list, std::regex(" gray +1 +1 +ccitt "))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex(" index +1 +4 +image "))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex(" index +1 +8 +image "))) << list;
  // The PNG with a transparent colour is passed through, its palette index
  // a colour key; the interlaced 16-bit PNG is decoded into 8-bit RGB.
  std::string pdf = sheaf_test::read_file(out);
  std::regex key("/Mask \\[(\\d+) \\1\\] ");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), key), std::sregex_iterator()), 2);
  EXPECT_NE(pdf.find("/DecodeParms <</Predictor 15 /Columns 240 >> "), std::string::npos);
  EXPECT_TRUE(std::regex_search(list, std::regex(" 240 +180 +rgb +3 +8 +image "))) << list;

  EXPECT_EQ(run_program({kProgram}).exit_status, 2);
}

TEST_F(PlaceImages, OneImageAPageAtItsOwnSize) {
  ASSERT_EQ(
      run_program({"convert", "-size", "120x80", "gradient:red-blue", path("a.jpg")}).exit_status,
      0);
  ASSERT_EQ(run_program({"convert", "-size", "30x200", "gradient:", "-colorspace", "CMYK",
                         "-interlace", "JPEG", path("b.jpg")})
                .exit_status,
            0);
  sheaf_test::write_file(path("c.txt"), "not an image");
  std::string out = path("pages.pdf");
  auto made = run_program({kProgram, out, path("a.jpg"), path("c.txt"), path("b.jpg")});
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_NE(made.err.find("cannot open " + path("c.txt")), std::string::npos) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 2, &message)) << message;
  std::string list;
  EXPECT_EQ(jpeg_images(out, &list), 2) << list;
  EXPECT_EQ(sheaf_test::info_value(out, "Page    1 size", 1), "120 x 80 pts");
  EXPECT_EQ(sheaf_test::info_value(out, "Page    2 size", 2), "30 x 200 pts");
}
