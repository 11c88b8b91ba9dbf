#include "app/cli/commands.h"

#include <cstdio>
#include <new>

#include "app/cli/front_end.h"
#include "app/cli/inputs.h"
#include "app/cli/log.h"
#include "app/cli/messages.h"
#include "app/cli/output_names.h"

int run_command() {
  CommandLineOptions& options = command_line_options;
  // One input that cannot be read, and no command that would report it, is
  // no supported input either.
  if (expanded_inputs.empty() ||
      (expanded_inputs.size() == 1 && options.command_mode == kCommandNone &&
       !file_exists(expanded_inputs.front()))) {
    print_console(kNoSupportedFileInput);
    return 0;
  }
  const std::string& input = expanded_inputs.front();

  int result = 1;
  // The command's message when memory cannot be had, and the merge's output.
  const Outcome* no_memory = nullptr;
  std::string merge_output;
  try {
    if (expanded_inputs.size() >= 2) {
      no_memory = &kMergeNoMemory;
      merge_output = merge_output_name(input, options.output_path);
      result = merge_documents(merge_output);
    } else {
      switch (options.command_mode) {
        case kCommandDelete:
          no_memory = &kDeleteNoMemory;
          result = delete_pages(input, deletion_output_name(input, options.output_path));
          break;
        case kCommandSplitEvery:
          no_memory = &kSplitNoMemory;
          result = split_every_n_pages(input, split_output_base(input, options.output_path));
          break;
        case kCommandSplit:
          no_memory = &kSplitNoMemory;
          result = split_into_single_pages(input, split_output_base(input, options.output_path));
          break;
        default:
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had ends the command: the file it was writing
    // went with its objects (its temporary file removed, nothing put in
    // place), and its inputs were closed. Parts of a split put in place
    // before stay.
    if (no_memory) report_outcome(*no_memory, merge_output.empty() ? input : merge_output);
    result = 0;
  }

  // A file written but left unstamped is no full success.
  if (stamp_failures() > 0) result = 0;
  if (options.log_enabled == 1 && write_log_file() != 1) result = 0;
  return result == 1 ? 1 : 0;
}
