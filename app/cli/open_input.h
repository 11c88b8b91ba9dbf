// Opening an input of a command, with the -w password as the second try.
#ifndef SHEAF_APP_CLI_OPEN_INPUT_H
#define SHEAF_APP_CLI_OPEN_INPUT_H

#include <string>

#include "app/cli/messages.h"

class DocumentHandle;

// Opens path in the closed handle without passwords; when the file is
// encrypted and that did not fit, opens it again with the -w password as
// both owner and user password. Gives 1 when the input is open; otherwise
// reports wrong_password (the password did not fit) or cannot_open (any
// other failure) with the path and gives 0.
int open_input(DocumentHandle& handle, const std::string& path, const Outcome& cannot_open,
               const Outcome& wrong_password);

#endif  // SHEAF_APP_CLI_OPEN_INPUT_H
