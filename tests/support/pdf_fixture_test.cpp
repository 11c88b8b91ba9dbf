#include "support/pdf_fixture.h"

#include <gtest/gtest.h>

#include "support/pdf_tools.h"
#include "support/temp_folder.h"

using namespace sheaf_test;

// The fixture maker is the ground the copier tests stand on: its documents
// must be clean for qpdf and read as intended by poppler.
TEST(PdfFixture, TextDocumentsAreValid) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  TextDocOptions o;
  o.pages = 5;
  o.inherit_resources = true;
  o.inherited_rotate = 90;
  o.kids_per_node = 2;
  o.link_annotations = true;
  o.widget = true;
  std::string path = dir / "a.pdf";
  ASSERT_TRUE(write_text_document(path, o));
  std::string msg;
  EXPECT_TRUE(check_pdf(path, 5, &msg)) << msg;
  EXPECT_NE(page_text(path, 3).find("doc page 3"), std::string::npos);
  EXPECT_EQ(info_value(path, "Page    2 rot", 2), "90");
  auto fonts = font_names(path, 2, 2);
  EXPECT_EQ(fonts.size(), 2u);
}
