// The standard input, output and error of the program.
#ifndef SHEAF_PLATFORM_STANDARD_DESCRIPTORS_H
#define SHEAF_PLATFORM_STANDARD_DESCRIPTORS_H

// For the program, once at its start, before anything is opened: each of
// descriptors 0, 1 and 2 that the program was started without is opened on
// /dev/null, so that no file the program opens (an output, an input, the
// log) takes its number and receives the console's messages. What would
// have gone to it is lost.
void open_closed_standard_descriptors();

#endif  // SHEAF_PLATFORM_STANDARD_DESCRIPTORS_H
