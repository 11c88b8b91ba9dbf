// A page under a deep chain of /Pages nodes: the page list is read with
// work that grows with the depth, not with its square, and a loop at the
// bottom of the chain is still found.
#include "app/reading/page_list.h"
#include "app/reading/parsed_document.h"
#include "support/folder_test.h"
#include "support/pdf_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sheaf_test;

namespace {

// Object 1 the catalog, 2 .. depth + 1 a chain of page-tree nodes, then the
// page. The deepest node's kids are the page and, with loop, the root again.
std::string chain_file(int depth, bool loop) {
  std::vector<std::string> bodies;
  bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  int page = depth + 2;
  for (int level = 0; level < depth; ++level) {
    int number = 2 + level;
    std::string kids = std::to_string(number + 1) + " 0 R";
    if (level == depth - 1 && loop) kids += " 2 0 R";
    std::string parent =
        level == 0 ? "/MediaBox [0 0 300 400] " : "/Parent " + std::to_string(number - 1) + " 0 R ";
    bodies.push_back("<< /Type /Pages " + parent + "/Kids [" + kids + "] /Count 1 >>");
  }
  bodies.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R >>");
  return classic_file(bodies, " /Root 1 0 R");
}

class DeepPageTree : public FolderTest {};

TEST_F(DeepPageTree, ReadInWorkLinearInTheDepth) {
  // Each kid is compared with the path above it in one look: a chain of
  // depth nodes has depth kids and takes depth looks, where comparing every
  // kid with each level above it takes depth * (depth + 1) / 2.
  for (int depth : {1, 1000, 20000}) {
    SCOPED_TRACE(depth);
    std::string file = path("chain" + std::to_string(depth) + ".pdf");
    ASSERT_NO_THROW(write_file(file, chain_file(depth, false)));
    ParsedDocument doc;
    ASSERT_EQ(doc.open(file.c_str(), nullptr, nullptr, nullptr, 1), 1);
    std::vector<PageListEntry> pages;
    PageListWork work;
    ASSERT_EQ(read_page_list(doc, 1, &pages, &work), 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].number, depth + 2);
    EXPECT_EQ(pages[0].x2, 300);
    EXPECT_EQ(pages[0].y2, 400);
    EXPECT_EQ(work.kids, depth);
    EXPECT_EQ(work.path_checks, depth);
  }
}

TEST_F(DeepPageTree, LoopAtTheBottomIsFound) {
  ASSERT_NO_THROW(write_file(path("loop.pdf"), chain_file(3000, true)));
  ParsedDocument doc;
  ASSERT_EQ(doc.open(path("loop.pdf").c_str(), nullptr, nullptr, nullptr, 1), 1);
  std::vector<PageListEntry> pages;
  EXPECT_EQ(read_page_list(doc, 1, &pages), 0);
}

}  // namespace
