/*
 * Runs programs as child processes and collects what they print, or runs the front end inside this
 * process. run_program copies the environment with the extra entries replacing their names, forks,
 * and in the child redirects standard error, and standard output to a file or a pipe, then applies
 * the folder, the size limit and the closed descriptors before execvpe. The parent reads the pipe
 * if there is one, waits, and then reads the captured files from a temporary folder. The other
 * helpers build on it: output_of and run_in_turn call it, and command_line builds argument lists
 * from text with split_words.
 */
#include "support/run_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/cli/front_end.h"
#include "support/temp_folder.h"

extern char** environ;

namespace sheaf_test {

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& extra_environment,
                          const std::string& working_folder, long long file_size_limit,
                          int output_lines_read, const std::vector<int>& closed_descriptors) {
  ProgramResult result;
  // The captured files are read back before this folder is removed at return.
  TempFolder capture;
  std::string out_path = capture / "out";
  std::string err_path = capture / "err";

  std::vector<std::string> env_strings;
  // An entry is dropped when it starts with an extra name followed by "=", so "PATHX=..." is not
  // replaced by an extra named PATH.
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& extra : extra_environment)
      replaced = replaced || entry.compare(0, extra.first.size() + 1, extra.first + "=") == 0;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& extra : extra_environment)
    env_strings.push_back(extra.first + "=" + extra.second);
  std::vector<char*> envp;
  // The char pointers point into env_strings and args, which must stay alive until execvpe; argv
  // is copied because it is const.
  for (std::string& s : env_strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(&s[0]);
  argp.push_back(nullptr);

  // The standard output as a pipe: the read end stays here, or is closed at once when nothing is
  // to be read, so that the pipe never has a reader.
  const bool piped = output_lines_read >= 0;
  int ends[2] = {-1, -1};
  if (piped) {
    if (pipe(ends) != 0) return result;
    if (output_lines_read == 0) {
      close(ends[0]);
      ends[0] = -1;
    }
  }

  // Flushing first keeps text buffered in this process from being written a second time by the
  // child.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    for (int end : ends)
      if (end >= 0) close(end);
    return result;
  }
  if (child == 0) {
    if (piped) {
      // In the child, a failed setup step exits with 126, which keeps it apart from 127 for a
      // failed exec.
      if (dup2(ends[1], 1) != 1) _exit(126);
      for (int end : ends)
        if (end >= 0) close(end);
    } else if (!freopen(out_path.c_str(), "wb", stdout)) {
      _exit(126);
    }
    if (!freopen(err_path.c_str(), "wb", stderr)) _exit(126);
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
    if (file_size_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = (rlim_t)file_size_limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Ignored signals stay ignored across exec, so both are reset in case this process ignores
    // them.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // Descriptors are closed after the redirections, so closing 1 or 2 overrides them.
    for (int fd : closed_descriptors) close(fd);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  if (piped) {
    // The parent closes its write end so that reading sees end of file once the child exits.
    close(ends[1]);
    if (ends[0] >= 0) {
      // One byte at a time, so that nothing past the last line is taken.
      int lines = 0;
      char byte = 0;
      // With output_lines_read=2 and output "a\nb\nc\n", out becomes "a\nb\n" and the pipe is
      // closed; the child's later writes then find no reader.
      while (lines < output_lines_read && read(ends[0], &byte, 1) == 1) {
        result.out += byte;
        if (byte == '\n') ++lines;
      }
      close(ends[0]);
    }
  }
  int status = 0;
  // Waiting only after reading avoids a deadlock in which the child blocks on a full pipe.
  if (waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
  }
  if (!piped) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// The folder is restored when `in` is destroyed at return; end_signal stays 0, and err stays empty
// unless errors is set.
ProgramResult run_front_end(const std::string& folder, const std::string& command, bool errors) {
  ProgramResult result;
  ScopedCurrentFolder in(folder);
  testing::internal::CaptureStdout();
  if (errors) testing::internal::CaptureStderr();
  result.exit_status = front_end_main(command);
  result.out = testing::internal::GetCapturedStdout();
  if (errors) result.err = testing::internal::GetCapturedStderr();
  return result;
}

int exit_status_in_child(const std::function<int()>& body) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return -1;
  // _exit skips exit handlers in the child; only the low 8 bits of body's result reach the parent,
  // so 256 reads back as 0.
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::pair<std::string, std::string>> refusing_environment(
    long refused, const std::string& count_path, bool only_new, const std::string& only_from) {
  // Existing sanitizer options are kept, and the new ones are appended after a ":".
  const char* asan = std::getenv("ASAN_OPTIONS");
  const char* lsan = std::getenv("LSAN_OPTIONS");
  std::vector<std::pair<std::string, std::string>> environment = {
      {"LD_PRELOAD", SHEAF_REFUSE_ALLOCATION},
      {"ASAN_OPTIONS",
       (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0"},
      {"LSAN_OPTIONS", (lsan && *lsan ? std::string(lsan) + ":" : std::string()) +
                           "suppressions=" + SHEAF_REFUSED_MEMORY_SUPPRESSIONS}};
  // The optional variables are set only when asked for; with refused 0 no allocation is refused.
  if (refused > 0) environment.push_back({"SHEAF_REFUSE_ALLOCATION", std::to_string(refused)});
  if (!count_path.empty()) environment.push_back({"SHEAF_COUNT_ALLOCATIONS", count_path});
  if (only_new) environment.push_back({"SHEAF_COUNT_ONLY_NEW", "1"});
  if (!only_from.empty()) environment.push_back({"SHEAF_COUNT_ONLY_FROM", only_from});
  return environment;
}

std::string output_of(const std::vector<std::string>& argv) {
  return run_program(argv).out;
}

// A start failure (exit_status -1) also ends the sequence, and last is then the failed run.
ProgramResult run_in_turn(const std::vector<std::vector<std::string>>& argvs) {
  ProgramResult last;
  std::string errors;
  for (const std::vector<std::string>& argv : argvs) {
    last = run_program(argv);
    errors += last.err;
    if (last.exit_status != 0) {
      errors += "failed:";
      for (const std::string& argument : argv) errors += " " + argument;
      errors += "\n";
      break;
    }
  }
  last.err = errors;
  return last;
}

// Quotes switch quoting and are dropped; runs of blanks make no empty words, but '' does: "a 'b c'
// ''" gives "a", "b c" and "".
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::vector<std::string> command_line(std::vector<std::string> head, const std::string& words,
                                      const std::vector<std::string>& tail) {
  for (const std::string& word : split_words(words)) head.push_back(word);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A stale link is unlinked first so that symlink does not fail; the record path goes into a file
// beside the link, named as the link with ".to" added, and write_file throws if it cannot be
// written.
std::string make_recording_opener(const std::string& folder, const std::string& record_path) {
  std::string opener = folder + "/record-opener";
  unlink(opener.c_str());
  if (symlink(SHEAF_RECORD_OPENER, opener.c_str()) != 0)
    throw std::runtime_error("cannot make " + opener);
  write_file(opener + ".to", record_path);
  return opener;
}

}  // namespace sheaf_test
