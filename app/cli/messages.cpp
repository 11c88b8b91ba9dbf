#include "app/cli/messages.h"

#include <cstdio>

#include "app/cli/log.h"

std::string format_message(const char* format, const std::string& path) {
  std::string text(format);
  std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

void print_console(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_error_line(const std::string& path, const std::string& reason) {
  std::string line = "sheaf: " + path + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void report_outcome(const Outcome& outcome, const std::string& path) {
  append_log_line(format_message(outcome.log, path));
  print_console(format_message(outcome.console, path));
}
