#include "support/run_program.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"

extern char** environ;

namespace sheaf_test {

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& extra_environment,
                          const std::string& working_folder) {
  ProgramResult result;
  TempFolder capture;
  std::string out_path = capture / "out";
  std::string err_path = capture / "err";

  std::vector<std::string> env_strings;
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
  for (std::string& s : env_strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(&s[0]);
  argp.push_back(nullptr);

  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    if (!freopen(out_path.c_str(), "wb", stdout) || !freopen(err_path.c_str(), "wb", stderr))
      _exit(126);
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status))
    result.exit_status = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

std::string make_recording_opener(const std::string& folder, const std::string& record_path) {
  std::string script = folder + "/record-opener";
  write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record_path +
                         "'; done\necho 'opener output'\n");
  chmod(script.c_str(), 0755);
  return script;
}

}  // namespace sheaf_test
