#include "app/cli/commands.h"

#include "app/cli/command_line_parser.h"
#include "app/cli/front_end.h"

namespace {

// The N of a split every N pages: the value only when the whole of it is a
// number, so that "3abc", "3.9" or "3 4" split into single pages as any
// other text does, never into parts of their leading digits. A value that
// is not a number, or one below 1, gives 1.
int pages_per_part(const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return 1;
  int n = decimal_value(value);
  return n < 1 ? 1 : n;
}

}  // namespace

void build_split_every_n_list(int page_count) {
  selected_pages.clear();
  int n = pages_per_part(command_line_options.split_every_value);
  if (n > page_count) n = page_count;
  selected_pages.push_back(-1);
  for (int d = 1; d <= page_count; ++d) {
    selected_pages.push_back(d);
    if (d != page_count && d % n == 0) selected_pages.push_back(-1);
  }
  selected_pages.push_back(0);
}
