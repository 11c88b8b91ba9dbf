#include "app/cli/commands.h"

#include "app/cli/command_line_parser.h"
#include "app/cli/front_end.h"

void build_split_every_n_list(int page_count) {
  selected_pages.clear();
  int n = decimal_value(command_line_options.split_every_value);
  if (n <= 0) n = 1;
  if (n > page_count) n = page_count;
  selected_pages.push_back(-1);
  for (int d = 1; d <= page_count; ++d) {
    selected_pages.push_back(d);
    if (d != page_count && d % n == 0) selected_pages.push_back(-1);
  }
  selected_pages.push_back(0);
}
