/*
 * Checks how build_split_every_n_list turns the -e value into selected_pages: each part opens with
 * -1, its page numbers follow, and 0 ends the list.
 */
#include <gtest/gtest.h>

#include "app/cli/commands.h"
#include "app/cli/front_end.h"

TEST(SplitEveryN, PartsList) {
  struct Case {
    std::string n;
    int page_count;
    std::vector<int> list;
  };
  // For example, "2" of 5 pages gives parts 1-2, 3-4 and 5. Zero, negative or unparsed values give
  // single pages, and a value beyond the page count gives one part.
  const Case cases[] = {
      {"2", 5, {-1, 1, 2, -1, 3, 4, -1, 5, 0}},
      {"2", 4, {-1, 1, 2, -1, 3, 4, 0}},
      {"0", 3, {-1, 1, -1, 2, -1, 3, 0}},
      {"abc", 3, {-1, 1, -1, 2, -1, 3, 0}},
      {"-4", 2, {-1, 1, -1, 2, 0}},
      {"10", 4, {-1, 1, 2, 3, 4, 0}},
      {"99999999999", 3, {-1, 1, 2, 3, 0}},
      {"1", 1, {-1, 1, 0}},
      {"3", 0, {-1, 0}},
      // Only a whole value is a number; anything else splits into single pages.
      {"3abc", 4, {-1, 1, -1, 2, -1, 3, -1, 4, 0}},
      {"3.9", 4, {-1, 1, -1, 2, -1, 3, -1, 4, 0}},
      {"3 4", 4, {-1, 1, -1, 2, -1, 3, -1, 4, 0}},
      {"2x", 3, {-1, 1, -1, 2, -1, 3, 0}},
      {" 2", 3, {-1, 1, -1, 2, -1, 3, 0}},
      {"+2", 3, {-1, 1, -1, 2, -1, 3, 0}},
      {"", 2, {-1, 1, -1, 2, 0}},
      {"02", 3, {-1, 1, 2, -1, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n + " of " + std::to_string(c.page_count));
    init_front_end_settings();
    command_line_options.split_every_value = c.n;
    // The stale 42 shows the build replaces the list rather than appending to it.
    selected_pages = {42};
    build_split_every_n_list(c.page_count);
    EXPECT_EQ(selected_pages, c.list);
  }
  // Leaves the shared global empty for later tests.
  selected_pages.clear();
}
