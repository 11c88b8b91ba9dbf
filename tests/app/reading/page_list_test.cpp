// The page list read from the page tree against the reading core's own page
// cache: the same page references, crop boxes and rotations for trees with
// inherited and odd boxes and rotations, and the same answers where the
// list gives way to the core (loops, kids that are not references, pages
// without a type, wrong counts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Catalog.h>
#include <Page.h>

#include "app/reading/parsed_document.h"
#include "support/pdf_fixture.h"
#include "support/temp_folder.h"

namespace {

// One test case. The instantiation at the end uses name as the test's name, so it must be a valid
// test-name fragment and unique within the table.
struct Tree {
  const char* name;
  // Bodies of objects 3.. (1 is the catalog, 2 the root of the page tree,
  // whose body is root); "C" is replaced by a content stream reference.
  std::string root;
  // Bodies are added in order right after the root. The first entry becomes object 3, and the Kids
  // and Parent references in each tree count on that numbering.
  std::vector<std::string> objects;
};

// The numbering in nested works like this: objects[0] is object 3 and objects[6] is object 9. So
// the last page's "/CropBox 9 0 R /Rotate 9 0 R" both point at the array [ 20 30 250 260.5 ]. In
// loop, object 3 lists the root as its own kid. In direct_kid, the second kid is a dictionary
// rather than a reference.
const Tree kTrees[] = {
    {"flat",
     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 700] >>",
     {"<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 90 /CropBox [10 10 400 600] >>"}},
    {"nested",
     "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 /Rotate -90 /CropBox [5 5 300 300] >>",
     {"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [100 800 0 0] /Rotate "
      "450 >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 3 0 R /Rotate 45.0 /CropBox [0 0 0 0] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 6 0 R /CropBox [-50 -50 2000 2000] /Rotate -720 >>",
      "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 (x) 10] /CropBox 9 0 R /Rotate 9 0 R >>",
      "[ 20 30 250 260.5 ]"}},
    {"loop",
     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
     {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 0 >>",
      "<< /Type /Page /Parent 2 0 R >>"}},
    {"direct_kid",
     "<< /Type /Pages /Kids [3 0 R << /Type /Page >>] /Count 2 >>",
     {"<< /Type /Page /Parent 2 0 R >>"}},
    {"untyped_leaf",
     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
     {"<< /Type /Page /Parent 2 0 R >>", "<< /Parent 2 0 R /CropBox [0 0 900 900] >>"}},
    {"bad_contents",
     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
     {"<< /Type /Page /Parent 2 0 R /Contents 5 >>", "<< /Type /Page /Parent 2 0 R >>"}},
    {"count_too_high",
     "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
     {"<< /Type /Page /Parent 2 0 R >>"}},
    {"count_too_low",
     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
     {"<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"}},
    {"no_count", "<< /Type /Pages /Kids [3 0 R] >>", {"<< /Type /Page /Parent 2 0 R >>"}},
};

class PageList : public ::testing::TestWithParam<Tree> {};

TEST_P(PageList, AnswersAsTheCoreDoes) {
  const Tree& tree = GetParam();
  sheaf_test::TempFolder temp;
  const std::string& folder = temp.path();
  sheaf_test::Builder builder;
  builder.add("<< /Type /Catalog /Pages 2 0 R >>");
  builder.add(tree.root);
  for (const std::string& body : tree.objects) builder.add(body);
  std::string path = folder + "/tree.pdf";
  // The file is written once. Both documents below open this same file, so any difference in their
  // answers comes from the reading and not from the input.
  ASSERT_TRUE(builder.write(path, 1));

  // Both documents read the same file. ours is asked through page_ref, page_box and page_rotation,
  // while core is asked through its catalog's page cache.
  ParsedDocument ours;
  ParsedDocument core;
  ASSERT_EQ(ParsedDocument::kOpened, ours.open(path.c_str(), nullptr, nullptr, nullptr, 1));
  ASSERT_EQ(ParsedDocument::kOpened, core.open(path.c_str(), nullptr, nullptr, nullptr, 1));
  // The counts must agree before any page is compared. Later, core is indexed with
  // ours.page_count() as its bound.
  ASSERT_EQ(core.catalog()->getNumPages(), ours.page_count());
  // The loop runs one index below and one above the valid pages. For a count of 2, i goes 0..3,
  // and indexes 0 and 3 must be refused by ours.
  for (int i = 0; i <= ours.page_count() + 1; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    int number = -1, generation = -1;
    int listed = ours.page_ref(i, &number, &generation);
    // The core is only asked about 1..count. Outside that range, a null stands for "no page", and
    // ours must then not return 1.
    Ref* ref = i >= 1 && i <= ours.page_count() ? core.catalog()->getPageRef(i) : nullptr;
    ASSERT_EQ(ref != nullptr, listed == 1);
    double box[4] = {0, 0, 0, 0};
    int boxed = ours.page_box(i, &box[0], &box[1], &box[2], &box[3]);
    Page* page = i >= 1 && i <= ours.page_count() ? core.catalog()->getPage(i) : nullptr;
    ASSERT_EQ(page != nullptr, boxed == 1);
    // Numbers, boxes and rotations are only compared for pages the core gives a reference for.
    if (!ref) continue;
    EXPECT_EQ(ref->num, number);
    EXPECT_EQ(ref->gen, generation);
    const PDFRectangle* crop = page->getCropBox();
    // Boxes are compared with exact equality, so values such as 260.5 must come through unchanged.
    EXPECT_EQ(crop->x1, box[0]);
    EXPECT_EQ(crop->y1, box[1]);
    EXPECT_EQ(crop->x2, box[2]);
    EXPECT_EQ(crop->y2, box[3]);
    // The rotation of every page the core lists is compared. This covers the -90, 450, 45.0, -720
    // and referenced /Rotate values in nested.
    EXPECT_EQ(page->getRotate(), ours.page_rotation(i));
  }
  ours.close();
  core.close();
}

// Each instance is named after its Tree, for example Trees/PageList.AnswersAsTheCoreDoes/nested.
INSTANTIATE_TEST_SUITE_P(Trees, PageList, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<Tree>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
