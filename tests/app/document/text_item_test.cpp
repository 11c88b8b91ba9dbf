// Text items drawn through DocumentHandle::draw_items on a new page: lines
// aligned left, centred and right in their box, where pdftotext finds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "app/document/document_handle.h"
#include "app/document/page_spec.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/run_program.h"
#include "writer/pdw.h"

using namespace sheaf_test;

namespace {

// The left and right edges of a word on page 1 as pdftotext -bbox gives
// them; -1 when the word is not there.
struct Edges {
  double left = -1, right = -1;
};
Edges word_edges(const std::string& file, const std::string& word) {
  std::string out = output_of({"pdftotext", "-q", "-bbox", "-f", "1", "-l", "1", file, "-"});
  std::smatch m;
  const std::regex tag("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>" + word +
                       "</word>");
  if (!std::regex_search(out, m, tag)) return {};
  return {std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str())};
}

}  // namespace

using TextItemTest = FolderTest;

// A 200-point box from x = 50: blanks in front of a line fill less than the
// free width (half of it when centred), by less than one blank (12-point
// Helvetica: 3.336 points).
TEST_F(TextItemTest, LinesAlignedInTheirBox) {
  const struct {
    int alignment;
    const char* word;
    double share;  // of the free width in front of the line
  } kRows[] = {{1, "Left", 0}, {17, "Centred", 0.5}, {18, "Right", 1}};
  PageSpec spec;
  int y = 50;
  for (const auto& row : kRows) {
    TextItem item;
    item.font_name = const_cast<char*>("Helvetica");
    item.text = const_cast<char*>(row.word);
    item.font_size = 12;
    item.x = 50;
    item.y = y;
    item.box_width = 200;
    item.alignment = row.alignment;
    ASSERT_EQ(spec.add_text_item(item), 1);
    y += 40;
  }
  const std::string file = path("aligned.pdf");
  {
    DocumentHandle handle;
    ASSERT_EQ(handle.create(file.c_str(), 14), 1);
    pdw_begin_page(handle.writer(), 300, 300, 0);
    EXPECT_EQ(handle.draw_items(&spec), 1);
    pdw_end_page(handle.writer());
    EXPECT_EQ(handle.close(), 1);
  }
  spec.free_items();
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.word);
    const Edges edges = word_edges(file, row.word);
    ASSERT_GE(edges.left, 0);
    const double target = 50 + row.share * (200 - (edges.right - edges.left));
    EXPECT_LE(edges.left, target + 0.5);
    EXPECT_GT(edges.left, target - 3.4 - 0.5);
  }
}
