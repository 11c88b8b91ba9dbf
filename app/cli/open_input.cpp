/*
 * Opens a command's input in a DocumentHandle, first without a password and, only when the file
 * asks for one, once more with the -w password; it reports any failure itself.
 */
#include "app/cli/open_input.h"

#include "app/cli/front_end.h"
#include "app/document/document_handle.h"

namespace {
// Results of DocumentHandle::open.
constexpr int kOpened = 1;
constexpr int kNeedsPassword = -2;
}  // namespace

int open_input(DocumentHandle& handle, const std::string& path, const Outcome& cannot_open,
               const Outcome& wrong_password) {
  int result = handle.open(path.c_str(), nullptr, nullptr, nullptr, 0);
  if (result == kNeedsPassword) {
    const char* password = command_line_options.password.c_str();
    // The handle is closed before the retry and after every failure, so it stays open only when 1
    // is given.
    handle.close();
    result = handle.open(path.c_str(), password, password, nullptr, 0);
    if (result == kNeedsPassword) {
      handle.close();
      report_outcome(wrong_password, path);
      return 0;
    }
  }
  if (result != kOpened) {
    handle.close();
    report_outcome(cannot_open, path);
    return 0;
  }
  return 1;
}
