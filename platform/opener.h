// Opening a document with the desktop's default application.
#ifndef SHEAF_PLATFORM_OPENER_H
#define SHEAF_PLATFORM_OPENER_H

#include <string>

// Name of the environment variable that replaces the opener program.
constexpr const char* kOpenerVariable = "SHEAF_OPENER";

// Runs the opener with the path as its only argument, without a shell, and
// waits for it to return: "xdg-open", or the program that SHEAF_OPENER names
// when it is set and not empty. The opener's standard input and output are
// /dev/null so that it cannot mix into the program's console output; its
// error output is kept. It starts with SIGPIPE and SIGXFSZ at their default
// dispositions, whatever the program's own are. The result of the call is of
// no interest to the program; it is given (1 started and ended with status
// 0, else 0) for tests.
int open_with_default_application(const std::string& path);

#endif  // SHEAF_PLATFORM_OPENER_H
