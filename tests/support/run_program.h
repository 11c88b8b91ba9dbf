// Runs a program (no shell) and collects its exit status and output.
#ifndef SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H
#define SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sheaf_test {

struct ProgramResult {
  int exit_status = -1;  // -1 when it could not be started or did not exit normally
  int end_signal = 0;    // the signal that ended it, 0 when it exited or was not started
  std::string out;       // standard output, byte for byte
  std::string err;       // standard error

  // Both outputs, for a failure message.
  std::string messages() const { return out + err; }
};

// argv[0] is the program, found on PATH when its name has no "/". extra_environment is added to (or
// replaces in) the current environment; working_folder "" keeps the current folder. The program
// starts with SIGXFSZ and SIGPIPE at their default dispositions, as a shell starts it. With
// file_size_limit >= 0 the program may write no file larger than that many bytes. With
// output_lines_read >= 0 its standard output is a pipe whose reader takes that many lines (into
// out) and then closes its end, as `| head -n N` does; with 0 the pipe has no reader from the
// start. The descriptors in closed_descriptors (0, 1 or 2) are closed when the program starts, as
// `>&-` closes them.
ProgramResult run_program(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& extra_environment = {},
    const std::string& working_folder = "", long long file_size_limit = -1,
    int output_lines_read = -1, const std::vector<int>& closed_descriptors = {});

// Runs the program's front end (front_end_main) in this process on the command line (the text
// after the program's name), in folder: its exit status (end_signal 0) and its standard output in
// out; with errors, its standard error in err too, which otherwise goes where it goes. The hooks
// that the test sets for the run are the caller's.
ProgramResult run_front_end(const std::string& folder, const std::string& command,
                            bool errors = false);

// Runs body in a child process of this one, which exits with body's
// result: the exit status, or -1 when the child could not be made or did
// not exit normally. The standard output is flushed first.
int exit_status_in_child(const std::function<int()>& body);

// The environment of a run with the allocator of tests/tools/refuse_allocation.cpp preloaded: its
// refused-th allocation is refused (none for 0), and with count_path the number of allocations it
// made is written there (and the size of the largest, on a second line); with only_new, the calls
// of operator new alone are counted and refused; with only_from, the calls from code of the
// loaded library whose file name contains it alone ("libtiff.so"). The sanitizers' runtime is
// told to accept the allocator before it, and LeakSanitizer does not report what the libraries
// that are not written to be left by an exception or a refused allocation lose
// (tests/lsan_refused_memory.supp).
std::vector<std::pair<std::string, std::string>> refusing_environment(
    long refused, const std::string& count_path, bool only_new = false,
    const std::string& only_from = "");

// The program's standard output ("" when it could not be started).
std::string output_of(const std::vector<std::string>& argv);

// Runs the programs in turn while each exits with 0: gives the last one run's result, whose err
// holds the standard error of every one run and, when one failed, its arguments.
ProgramResult run_in_turn(const std::vector<std::vector<std::string>>& argvs);

// The blank-separated words of text; a part in single quotes ('circle 5,5 9,9') keeps its blanks.
// Nothing else is special: no shell reads the text.
std::vector<std::string> split_words(const std::string& text);

// head, then split_words(words), then tail: the arguments of a program whose middle part a table
// of cases gives as text.
std::vector<std::string> command_line(std::vector<std::string> head, const std::string& words,
                                      const std::vector<std::string>& tail = {});

// Makes in folder an opener (a link to tests/tools/record_opener) that appends each of its
// arguments, one a line, to record_path, and prints a line on its standard output (which must not
// reach the console of the program that runs it); for SHEAF_OPENER. Gives the opener's path.
std::string make_recording_opener(const std::string& folder, const std::string& record_path);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_RUN_PROGRAM_H
