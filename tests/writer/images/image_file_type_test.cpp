// The type of an image file from its first bytes, and files that cannot
// be read.
#include <gtest/gtest.h>

#include <string>

#include "support/folder_test.h"
#include "support/memory_doc.h"
#include "support/pdf_fixture.h"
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
// opened, or it begins as no image of the type asked for.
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
      {"tiff", dir, PDW_ERR_IO, "cannot open image " + dir},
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
