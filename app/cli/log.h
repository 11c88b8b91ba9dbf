// The log text of the run and the log file it is appended to.
#ifndef SHEAF_APP_CLI_LOG_H
#define SHEAF_APP_CLI_LOG_H

#include <string>

// Appends the text and "\r\n" to log_text.
void append_log_line(const std::string& text);

// Creates the folders on the -l path and appends all of log_text to the file
// (created when missing) in one write. A relative path is taken from the
// current folder. Gives 1 when written; 0 when the file could not be opened
// or written, with a line on standard error that names it and says why.
int write_log_file();

#endif  // SHEAF_APP_CLI_LOG_H
