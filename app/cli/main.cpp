// sheaf: merges, splits and deletes pages of PDF files, driven by one command line.
#include <new>

#include "app/cli/front_end.h"
#include "app/cli/messages.h"
#include "platform/command_line.h"
#include "platform/heap_tuning.h"
#include "platform/standard_descriptors.h"
#include "platform/temporary_output.h"

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  tune_heap_for_repeated_work();
  let_failed_writes_fail();
  try {
    return front_end_main(command_line_text(argc, argv));
  } catch (const std::bad_alloc&) {
    // Outside a command (the command line, the inputs' list, the log):
    // a command that ran has reported and given up its output already.
    report_no_memory();
    return 1;
  }
}
