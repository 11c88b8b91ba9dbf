// The program's command-line text. The front end parses one string, as the
// program receives it on the system it was designed for; here it is rebuilt
// from the argument vector.
#ifndef SHEAF_PLATFORM_COMMAND_LINE_H
#define SHEAF_PLATFORM_COMMAND_LINE_H

#include <string>

// Joins argv[1..argc-1] with one blank each. An argument that is empty or
// holds a blank is put between double quotes; every other argument is taken
// as it is (tabs and quotes inside an argument are ordinary characters).
std::string command_line_text(int argc, const char* const* argv);

#endif  // SHEAF_PLATFORM_COMMAND_LINE_H
