/*
 * Collects the run's log entries in log_text, each ended by CR LF, then appends them all at once
 * to the -l file after creating its folders.
 */
#include "app/cli/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/cli/front_end.h"
#include "app/cli/inputs.h"
#include "app/cli/messages.h"

void append_log_line(const std::string& text) {
  log_text += text;
  log_text += "\r\n";
}

int write_log_file() {
  std::string path = command_line_options.log_path;
  if (path.empty()) return 0;
  create_directories(path);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    print_error_line(path, std::string("log not written: ") + std::strerror(errno));
    return 0;
  }
  const char* data = log_text.data();
  std::size_t left = log_text.size();
  int error = 0;
  // A write may take only part of the text or be interrupted by a signal, so the loop resumes
  // after the bytes written and retries on EINTR.
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // A close failure counts only when every write succeeded, so the first error is the one
  // reported.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return 1;
  print_error_line(path, std::string("log not written: ") + std::strerror(error));
  return 0;
}
