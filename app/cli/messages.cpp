/*
 * Fills each outcome's console and log wording with its path and says it. report_outcome builds
 * both strings at the moment it reports. PreparedOutcome builds them in advance and reserves room
 * in log_text, so appending its entry later does not have to grow the string.
 */
#include "app/cli/messages.h"

#include <cstdio>

#include "app/cli/front_end.h"
#include "app/cli/log.h"

std::string format_message(const char* format, const std::string& path) {
  std::string text(format);
  std::size_t at = text.find("%s");
  // Only the first %s is replaced, and the path goes in as plain text, so a % inside it is never
  // read as a format.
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

PreparedOutcome::PreparedOutcome(const Outcome& outcome, const std::string& path)
    : log_(format_message(outcome.log, path) + "\r\n"),
      console_(format_message(outcome.console, path)) {
  log_text.reserve(log_text.size() + log_.size());
}

void PreparedOutcome::report() const {
  log_text += log_;
  print_console(console_);
}

void report_no_memory() {
  std::fputs(kNotEnoughMemory, stdout);
  std::fflush(stdout);
}
