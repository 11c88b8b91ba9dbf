// The type of an image file from its first bytes, and files that cannot
// be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/writer_errors.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

using sheaf_test::FolderTest;

using ImageFileType = FolderTest;

TEST_F(ImageFileType, SignaturesShortFilesAndUnreadableOnes) {
  struct Case {
    std::string bytes;
    int32_t type;
  };
  const Case kCases[] = {
      {"II*\0 more bytes", PDW_IMAGE_TYPE_TIFF},
      {"MM\0*", PDW_IMAGE_TYPE_TIFF},
      {"\xff\xd8\xff\xe0", PDW_IMAGE_TYPE_JPEG},
      {"GIF89a", PDW_IMAGE_TYPE_GIF},
      {"\x89PNG\r\n\x1a\n", PDW_IMAGE_TYPE_PNG},
      {"\x89PN", 0},  // too short for its signature
      {"G", 0},
      {"", 0},
      {"BM six bytes", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::string file = path("image");
    ASSERT_NO_THROW(sheaf_test::write_file(file, c.bytes));
    EXPECT_EQ(pdw_image_file_type(file.c_str()), c.type);
  }
  EXPECT_EQ(pdw_image_file_type(path("missing").c_str()), -1);
  EXPECT_EQ(pdw_image_file_type(dir.c_str()), -1);  // a folder opens but cannot be read
  EXPECT_EQ(pdw_image_file_type(""), -1);
  EXPECT_EQ(pdw_image_file_type(nullptr), -1);
}

// An open that finds no image in the file says why: the file cannot be
// opened, is no regular file, or it begins as no image of the type asked
// for.
TEST_F(ImageFileType, OpensThatFindNoImageSayWhy) {
  sheaf_test::write_file(path("notes.txt"), "plain text, no image\n");
  sheaf_test::write_file(path("picture.gif"), "GIF89a and no more");
  struct Case {
    const char* type;
    std::string file;
    int code;
    std::string report;
  };
  const Case kCases[] = {
      {"png", path("missing.png"), PDW_ERR_IO, "cannot open image " + path("missing.png")},
      {"tiff", dir, PDW_ERR_IO, dir + " is not a file"},
      {"jpeg", path("notes.txt"), PDW_ERR_FORMAT,
       "image " + path("notes.txt") + " is of no known type"},
      {"png", path("picture.gif"), PDW_ERR_FORMAT,
       "image " + path("picture.gif") + " is gif, not png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    sheaf_test::MemoryDoc doc;
    sheaf_test::WriterErrors errors;
    EXPECT_EQ(pdw_open_image(doc.ctx, c.type, c.file.c_str(), "", 0), PDW_NO_INDEX);
    ASSERT_EQ(errors.reports().size(), 1u);
    EXPECT_TRUE(errors.has(c.code, c.report)) << errors.reports()[0].second;
  }
}

// An open of a file of the type asked for that its reader does not take
// says why, naming the file and the form: code 10 for a form or damage the
// reader does not take, 9 for a page or keyword that is not there.
TEST_F(ImageFileType, FormsTheReaderRefusesSayWhy) {
  const std::string png = path("rose.png");
  const std::vector<std::vector<std::string>> made = {
      {"convert", "rose:", "-depth", "16", path("d16.tif")},
      {"convert", "rose:", "-colorspace", "gray", "-compress", "JPEG", path("jpeg.tif")},
      {"convert", "rose:", "-interlace", "plane", "-compress", "zip", path("planar.tif")},
      {"convert", "rose:", "-alpha", "set", "-compress", "lzw", path("alpha.tif")},
      {"convert", "rose:", "-compress", "none", path("rgb.tif")},
      {"tiffcp", "-t", "-w", "16", "-l", "16", "-c", "zip", path("rgb.tif"), path("tiled.tif")},
      {"convert", "rose:", "-interlace", "GIF", path("interlaced.gif")},
      {"convert", "rose:", "-colors", "16", path("small-codes.gif")},
      {"convert", "rose:", png},
  };
  sheaf_test::ProgramResult run = sheaf_test::run_in_turn(made);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string rose = sheaf_test::read_file(png);
  std::string bad_header = rose;
  bad_header[16] ^= 1;  // inside IHDR, against its CRC
  const std::string jfif = "\xFF\xD8\xFF\xE0";
  // A frame header of the precision and components given, then a scan.
  auto jpeg = [](char precision, char components) {
    std::string frame = std::string("\xFF\xD8\xFF\xC0\x00\x11", 6) + precision +
                        std::string("\x00\x10\x00\x10", 4) + components + std::string(9, '\x01');
    return frame + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  };
  const std::string screen("\x10\x00\x10\x00\x00\x00\x00", 7);
  struct Case {
    const char* type;
    std::string name;  // the file, written with bytes unless these are empty
    std::string bytes;
    const char* options;
    int32_t page;
    int code;
    const char* why;  // what the report says besides the file name
  };
  const Case kCases[] = {
      {"tiff", "d16.tif", "", "", 0, PDW_ERR_FORMAT, "a TIFF of 16 bits per sample"},
      {"tiff", "jpeg.tif", "", "", 0, PDW_ERR_FORMAT, "a JPEG-compressed TIFF is not taken"},
      {"tiff", "planar.tif", "", "", 0, PDW_ERR_FORMAT, "Deflate data in separate planes"},
      {"tiff", "alpha.tif", "", "", 0, PDW_ERR_FORMAT, "LZW data with an extra (alpha) sample"},
      {"tiff", "tiled.tif", "", "", 0, PDW_ERR_FORMAT, "Deflate data in tiles"},
      {"tiff", "short.tif", std::string("II*\0", 4), "", 0, PDW_ERR_FORMAT,
       "a TIFF that cannot be read ("},
      {"tiff", "rgb.tif", "", PDW_IMAGE_OPTION_PAGE, 5, PDW_ERR_RANGE, "has no page 5"},
      {"gif", "junk.gif", "GIF\x01junk", "", 0, PDW_ERR_FORMAT,
       "a GIF signature followed by no known version"},
      {"gif", "cut.gif", "GIF89a\x10\x00", "", 0, PDW_ERR_FORMAT, "a GIF cut short"},
      {"gif", "empty.gif", "GIF89a" + screen + ";", "", 0, PDW_ERR_FORMAT,
       "a GIF without an image"},
      {"gif", "interlaced.gif", "", "", 0, PDW_ERR_FORMAT, "an interlaced GIF is not taken"},
      {"gif", "small-codes.gif", "", "", 0, PDW_ERR_FORMAT, "a GIF of LZW code size 4"},
      {"png", "signature.png", "\x89PNG\r\n\x1a", "", 0, PDW_ERR_FORMAT, "a damaged PNG signature"},
      {"png", "header.png", bad_header, "", 0, PDW_ERR_FORMAT, "a damaged PNG header ("},
      {"png", "cut.png", rose.substr(0, rose.size() / 2), "", 0, PDW_ERR_FORMAT,
       "a PNG whose image data are damaged ("},
      {"jpeg", "twelve.jpg", jpeg('\x0C', '\x01'), "", 0, PDW_ERR_FORMAT,
       "a JPEG of 12-bit precision"},
      {"jpeg", "two.jpg", jpeg('\x08', '\x02'), "", 0, PDW_ERR_FORMAT, "a JPEG of 2 components"},
      {"jpeg", "lossless.jpg", std::string("\xFF\xD8\xFF\xC3\x00\x02", 6), "", 0, PDW_ERR_FORMAT,
       "a JPEG of frame type 0xC3"},
      {"jpeg", "no-frame.jpg", "\xFF\xD8\xFF\xD9", "", 0, PDW_ERR_FORMAT,
       "a JPEG that ends before its first scan"},
      {"jpeg", "cut.jpg", jfif + "\x00\x10JF", "", 0, PDW_ERR_FORMAT,
       "a JPEG segment that runs past the end of the file"},
      {"", "rgb.tif", "", "", 0, PDW_ERR_RANGE, "no image type given for"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name + " " + c.why);
    const std::string file = path(c.name);
    if (!c.bytes.empty()) sheaf_test::write_file(file, c.bytes);
    sheaf_test::MemoryDoc doc;
    sheaf_test::WriterErrors errors;
    EXPECT_EQ(pdw_open_image(doc.ctx, c.type, file.c_str(), c.options, c.page), PDW_NO_INDEX);
    EXPECT_EQ(errors.reports().size(), 1u);
    if (errors.reports().empty()) continue;
    const std::string& report = errors.reports()[0].second;
    EXPECT_EQ(errors.reports()[0].first, c.code) << report;
    EXPECT_NE(report.find(file), std::string::npos) << report;
    EXPECT_NE(report.find(c.why), std::string::npos) << report;
  }
  // Without a file name nothing can be named but the type.
  sheaf_test::MemoryDoc doc;
  sheaf_test::WriterErrors errors;
  EXPECT_EQ(pdw_open_image(doc.ctx, "png", "", "", 0), PDW_NO_INDEX);
  EXPECT_TRUE(errors.has(PDW_ERR_RANGE, "no file name given for a png image"));
  // A type code that names no format.
  EXPECT_EQ(pdw_open_image_file(doc.ctx, 5, "any.png"), PDW_NO_INDEX);
  EXPECT_TRUE(errors.has(PDW_ERR_FORMAT, "image type code 5 is not known: any.png"));
  EXPECT_EQ(pdw_open_image_page(doc.ctx, 0, "any.tif", 1), PDW_NO_INDEX);
  EXPECT_TRUE(errors.has(PDW_ERR_FORMAT, "image type code 0 is not known: any.tif"));
  EXPECT_EQ(errors.reports().size(), 3u);
}
