#include "app/cli/commands.h"

#include "app/cli/front_end.h"

int stamp_text_on_file(const std::string& path, const std::string& password) {
  if (command_line_options.stamp_enabled == 0 || path.empty()) return 0;
  // Drawing the -tt text needs the text items of the document layer, which
  // are not there yet: until then a written file is left as it is. The
  // stamp will reopen the file in a DocumentHandle (password as the second
  // try), add a page description holding one TextItem from the -t options
  // to every page with mode 1, and close it, appending one update.
  (void)password;
  return 0;
}
