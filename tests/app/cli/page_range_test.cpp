#include <gtest/gtest.h>

#include "app/cli/front_end.h"
#include "app/cli/page_range.h"

namespace {

struct Case {
  std::string text;
  int page_count;
  int ok;                  // result of parse
  std::vector<int> pages;  // the list, in order
  std::string error;       // the error text when ok is 0 ("" for a syntax error naming text)
};

std::vector<int> range(int from, int to) {
  std::vector<int> pages;
  for (int p = from; p <= to; ++p) pages.push_back(p);
  return pages;
}

std::string syntax_error(const std::string& near) {
  return "Analysis syntax error,near by '" + near + "'";
}

}  // namespace

TEST(PageRanges, Table) {
  const std::string long_item(kMaxPageItemLength - 1, '0');
  const Case cases[] = {
      {"1-3,7,10-", 10, 1, {1, 2, 3, 7, 10}, ""},
      {"5,1-3,2", 10, 1, {5, 1, 2, 3}, ""},
      {"3,1,3", 10, 1, {3, 1}, ""},
      {"-4", 10, 1, range(1, 4), ""},
      {"8-", 10, 1, {8, 9, 10}, ""},
      {"12", 10, 1, {10}, ""},
      {"0", 10, 1, {1}, ""},
      {"0-2", 10, 1, {1, 2}, ""},
      {"3-50", 10, 1, range(3, 10), ""},
      {"7-3", 10, 1, {}, ""},
      {"7-3,2", 10, 1, {2}, ""},
      {" 2 , 4", 10, 1, {2, 4}, ""},
      {",,3,,", 10, 1, {3}, ""},
      {"1-10,4-6,10", 10, 1, range(1, 10), ""},
      {"5,3,1-10", 10, 1, {5, 3, 1, 2, 4, 6, 7, 8, 9, 10}, ""},
      {"8-,2,1-9", 10, 1, {8, 9, 10, 2, 1, 3, 4, 5, 6, 7}, ""},
      // Numbers beyond an int saturate, then stand for the last page.
      {"99999999999", 10, 1, {10}, ""},
      {"99999999999-", 10, 1, {10}, ""},
      {"-99999999999", 10, 1, range(1, 10), ""},
      {"2-99999999999999999999", 10, 1, range(2, 10), ""},
      {long_item + "7", 10, 1, {7}, ""},
      // A document without pages has none to give.
      {"1-3", 0, 1, {}, ""},
      {"0", 0, 1, {}, ""},
      {"5-,-2", 0, 1, {}, ""},
      {"1", 1, 1, {1}, ""},
      // Errors give nothing, not even the pages before the error.
      {"2 - 4", 10, 0, {}, syntax_error("2 - 4")},
      {",,,", 10, 0, {}, syntax_error(",,,")},
      {"", 10, 0, {}, "Invalid custom pages range!"},
      {"1,x,3", 10, 0, {}, syntax_error("x")},
      {"all", 10, 0, {}, syntax_error("all")},
      {"ALL", 10, 0, {}, syntax_error("ALL")},
      {"1-2-3", 10, 0, {}, syntax_error("1-2-3")},
      {"+3", 10, 0, {}, syntax_error("+3")},
      {"-", 10, 0, {}, syntax_error("-")},
      {"--3", 10, 0, {}, syntax_error("--3")},
      {"3--", 10, 0, {}, syntax_error("3--")},
      {"1, ,2", 10, 0, {}, syntax_error("")},
      {"\t1", 10, 0, {}, syntax_error("\t1")},
      {long_item + "07", 10, 0, {}, syntax_error(long_item + "07")},
      {"x", 0, 0, {}, syntax_error("x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" of " + std::to_string(c.page_count));
    PageRangeParser parser;
    EXPECT_EQ(parser.parse(c.text, c.page_count, 0), c.ok);
    std::vector<int> pages;
    for (int n = parser.page_count(); n > 0; --n) pages.push_back(parser.next_page());
    EXPECT_EQ(parser.next_page(), 0);
    EXPECT_EQ(pages, c.pages);
    if (!c.ok) {
      EXPECT_EQ(parser.error_text(), c.error);
    }
  }
}

TEST(PageRanges, KeepDuplicates) {
  PageRangeParser parser;
  ASSERT_EQ(parser.parse("1,1,2-3,2", 10, 1), 1);
  std::vector<int> pages;
  for (int p = parser.next_page(); p != 0; p = parser.next_page()) pages.push_back(p);
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 3, 2}));
}

TEST(PageRanges, SelectionAppendsToSelectedPages) {
  selected_pages = {99};
  EXPECT_EQ(parse_page_selection("2,1,2", 5, 0), 1);
  EXPECT_EQ(selected_pages, (std::vector<int>{99, 2, 1}));
  EXPECT_EQ(parse_page_selection("1,x", 5, 0), 0);
  EXPECT_EQ(parse_page_selection("", 5, 0), 0);
  EXPECT_EQ(selected_pages, (std::vector<int>{99, 2, 1}));

  // A text of any length: the 150 odd pages of 300 listed one by one, then
  // the same with every item named again.
  std::string odd;
  std::vector<int> expected;
  for (int p = 1; p < 300; p += 2) {
    odd += std::to_string(p) + ",";
    expected.push_back(p);
  }
  ASSERT_GT(odd.size(), 255u);
  selected_pages.clear();
  EXPECT_EQ(parse_page_selection(odd, 300, 0), 1);
  EXPECT_EQ(selected_pages, expected);
  selected_pages.clear();
  EXPECT_EQ(parse_page_selection(odd + odd + odd, 300, 0), 1);
  EXPECT_EQ(selected_pages, expected);
  selected_pages.clear();
  EXPECT_EQ(parse_page_selection(odd + "x", 300, 0), 0);
  EXPECT_TRUE(selected_pages.empty());
}

TEST(PageRanges, LargeDocument) {
  selected_pages.clear();
  EXPECT_EQ(parse_page_selection("1-,1-,1-", 200000, 0), 1);
  ASSERT_EQ(selected_pages.size(), 200000u);
  EXPECT_EQ(selected_pages.front(), 1);
  EXPECT_EQ(selected_pages.back(), 200000);

  // Every page named by many items, each of which spans the document: the
  // pages taken are passed over, not counted out again for each item.
  std::string every;
  for (int k = 0; k < 40000; ++k) every += "1-,-200000,";
  selected_pages.clear();
  EXPECT_EQ(parse_page_selection(every + "7", 200000, 0), 1);
  ASSERT_EQ(selected_pages.size(), 200000u);
  EXPECT_EQ(selected_pages[6], 7);
  EXPECT_EQ(selected_pages.back(), 200000);
  selected_pages.clear();
}
