// A page under a deep chain of /Pages nodes: the page list is read in time
// that grows with the depth, not with its square, and a loop at the bottom
// of the chain is still found.
#include "app/reading/page_list.h"
#include "app/reading/parsed_document.h"
#include "support/pdf_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pdf_fixture;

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

// Seconds that reading the page list of the file takes (the best of two).
double read_seconds(const std::string& path, std::vector<PageListEntry>* pages) {
  ParsedDocument doc;
  EXPECT_EQ(doc.open(path.c_str(), nullptr, nullptr, nullptr, 1), 1);
  double best = 1e9;
  for (int round = 0; round < 2; ++round) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_page_list(doc.xref(), 1, pages), 1);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count());
  }
  return best;
}

class DeepPageTree : public FolderTest {};

TEST_F(DeepPageTree, ReadInTimeLinearInTheDepth) {
  const int depth = 1000;
  ASSERT_TRUE(write_file(path("shallow.pdf"), chain_file(depth, false)));
  ASSERT_TRUE(write_file(path("deep.pdf"), chain_file(16 * depth, false)));
  std::vector<PageListEntry> pages;
  double shallow = read_seconds(path("shallow.pdf"), &pages);
  double deep = read_seconds(path("deep.pdf"), &pages);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].number, 16 * depth + 2);
  EXPECT_EQ(pages[0].x2, 300);
  EXPECT_EQ(pages[0].y2, 400);
  // Sixteen times the depth: about sixteen times the time when linear, 256
  // times when every level rescans the levels above it.
  EXPECT_LT(deep, 48 * shallow + 0.05) << shallow << " s against " << deep << " s";
}

TEST_F(DeepPageTree, LoopAtTheBottomIsFound) {
  ASSERT_TRUE(write_file(path("loop.pdf"), chain_file(3000, true)));
  ParsedDocument doc;
  ASSERT_EQ(doc.open(path("loop.pdf").c_str(), nullptr, nullptr, nullptr, 1), 1);
  std::vector<PageListEntry> pages;
  EXPECT_EQ(read_page_list(doc.xref(), 1, &pages), 0);
}

}  // namespace
