#include "app/cli/front_end.h"

#include <cstdio>

#include "app/cli/command_line_parser.h"
#include "app/cli/commands.h"
#include "app/cli/inputs.h"
#include "app/cli/messages.h"
#include "platform/code_page.h"
#include "platform/opener.h"

CommandLineOptions command_line_options;
std::vector<std::string> input_paths;
std::vector<std::string> input_page_selections;
std::vector<std::string> expanded_inputs;
std::vector<std::string> expanded_page_selections;
std::vector<int> selected_pages;
std::string log_text;

void init_front_end_settings() {
  command_line_options = CommandLineOptions();
  command_line_options.help_file_path = path_beside_program("Command line.txt");
  expanded_inputs.clear();
  input_paths.clear();
  input_page_selections.clear();
  expanded_page_selections.clear();
}

void open_help_document() {
  if (open_with_default_application(command_line_options.help_file_path) == 1) return;
  // No opener, no desktop, or the opener failed: the user would see nothing
  // at all, so the document's text goes to the console instead.
  std::FILE* help = std::fopen(command_line_options.help_file_path.c_str(), "rb");
  if (!help) return;
  std::string text;
  char block[4096];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, help)) > 0) text.append(block, n);
  std::fclose(help);
  print_console(text);
}

namespace {

// A stamp that cannot be drawn as asked is refused before anything is read
// or written, with one line on standard error: a code page that text cannot
// be drawn in, or a position other than the codes 1 to 9. True when it is
// refused.
bool stamp_refused() {
  const CommandLineOptions& options = command_line_options;
  if (options.stamp_enabled == 0) return false;
  if (system_code_page_refused()) {
    print_error_line(std::string(kCodePageVariable) + "=" + system_code_page(),
                     "not an 8-bit code page that keeps ASCII; nothing is written");
    return true;
  }
  if (options.stamp_position < 1 || options.stamp_position > 9) {
    const std::string& typed = options.stamp_position_value;
    print_error_line(typed.empty() ? "-tp" : "-tp " + typed,
                     "not a position from 1 to 9; nothing is written");
    return true;
  }
  return false;
}

}  // namespace

int front_end_main(const std::string& text) {
  init_front_end_settings();
  log_text.clear();  // one run per call
  std::string working = text;
  trim_blanks(working);

  int status = 0;
  if (parse_command_line(working) != 0) {
    if (stamp_refused()) {
      status = 1;
    } else {
      for (std::size_t i = 0; i < input_paths.size(); ++i)
        expand_input(input_paths[i], input_page_selections[i]);
      status = run_command() == 1 ? 0 : 1;
    }
  }

  expanded_inputs.clear();
  input_paths.clear();
  input_page_selections.clear();
  expanded_page_selections.clear();
  selected_pages.clear();
  return status;
}
