// The text pages example: its pages pass qpdf, read back line by line, and
// share one resource dictionary.
#include <gtest/gtest.h>

#include <string>

#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using sheaf_test::FolderTest;
using sheaf_test::run_program;

class TextPages : public FolderTest {};

TEST_F(TextPages, PagesCheckAndReadBack) {
  std::string out = path("pages.pdf");
  auto made = run_program({std::string(SHEAF_EXAMPLES_DIR) + "/text_pages", out, "3"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string message;
  EXPECT_TRUE(sheaf_test::check_pdf(out, 3, &message)) << message;
  std::string text = sheaf_test::page_text(out, 3);
  EXPECT_EQ(text.find("Page 3, line 1: the quick brown fox"), 0u) << text;
  EXPECT_NE(text.find("Page 3, line 60: the quick brown fox jumps over the lazy dog; 239 sphinxes"),
            std::string::npos);
  std::string file = sheaf_test::read_file(out);
  // The first page holds its resource dictionary; the others share it,
  // written once as an object.
  size_t first = file.find("/Font <<");
  ASSERT_NE(first, std::string::npos);
  size_t second = file.find("/Font <<", first + 1);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(file.find("/Font <<", second + 1), std::string::npos);

  EXPECT_EQ(run_program({std::string(SHEAF_EXAMPLES_DIR) + "/text_pages"}).exit_status, 2);
  EXPECT_EQ(run_program({std::string(SHEAF_EXAMPLES_DIR) + "/text_pages", out, "0"}).exit_status,
            2);
}
