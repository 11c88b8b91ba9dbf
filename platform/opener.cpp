/*
 * Starts the opener program, found through PATH, with the document's path as its one argument. Its
 * standard input and output are on /dev/null and SIGPIPE and SIGXFSZ are reset to their defaults.
 * It then waits for the program and gives 1 only for a normal exit with status 0.
 */
#include "platform/opener.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int open_with_default_application(const std::string& path) {
  const char* opener = std::getenv(kOpenerVariable);
  if (opener == nullptr || *opener == '\0') opener = "xdg-open";

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The program ignores SIGPIPE and SIGXFSZ for its own writes; the opener,
  // and every viewer it starts, gets both at their defaults, as a shell
  // would start it.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::string program(opener);
  std::string argument(path);
  // posix_spawnp takes non-const strings, so the name and the path are copied into strings that
  // stay alive through the spawn.
  char* argv[] = {&program[0], &argument[0], nullptr};
  pid_t child = 0;
  int rc = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 0;

  int status = 0;
  // A wait cut short by a signal is retried; any other failure gives 0.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
