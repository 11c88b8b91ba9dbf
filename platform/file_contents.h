// A whole file read into memory.
#ifndef SHEAF_PLATFORM_FILE_CONTENTS_H
#define SHEAF_PLATFORM_FILE_CONTENTS_H

#include <string>

// The whole file at path in out (emptied first); false when it cannot be
// opened or read (out then holds what was read).
bool read_file_contents(const std::string& path, std::string& out);

#endif  // SHEAF_PLATFORM_FILE_CONTENTS_H
