// Runs a program (no shell) and collects its exit status and output.
#ifndef SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H
#define SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H

#include <string>
#include <utility>
#include <vector>

namespace sheaf_test {

struct ProgramResult {
  int exit_status = -1;  // -1 when it could not be started or did not exit normally
  std::string out;       // standard output, byte for byte
  std::string err;       // standard error
};

// argv[0] is the program, found on PATH when its name has no "/". extra_environment is added to (or
// replaces in) the current environment; working_folder "" keeps the current folder.
ProgramResult run_program(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& extra_environment = {},
    const std::string& working_folder = "");

// Writes an executable script that appends each of its arguments, one a
// line, to record_path, and prints a line on its standard output (which must
// not reach the console of the program that runs it); for SHEAF_OPENER.
// Gives the script's path.
std::string make_recording_opener(const std::string& folder, const std::string& record_path);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H
