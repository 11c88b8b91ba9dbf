/*
 * Rebuilds one command-line string from argv, skipping argv[0] and stopping at the first null
 * entry.
 */
#include "platform/command_line.h"

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    std::string arg(argv[i]);
    if (i > 1) text += ' ';
    // Quotes keep an empty argument visible: "a" and "" give a "".
    if (arg.empty() || arg.find(' ') != std::string::npos) {
      text += '"';
      text += arg;
      text += '"';
    } else {
      text += arg;
    }
  }
  return text;
}
