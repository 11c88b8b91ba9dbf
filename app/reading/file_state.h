// What tells whether a file is still the one that was read: its identity
// (device and inode) and its size, modification time and change time. The
// change time is set by the system on every write, and no program can set
// it back as `touch -r` sets back the modification time.
#ifndef SHEAF_APP_READING_FILE_STATE_H
#define SHEAF_APP_READING_FILE_STATE_H

#include <sys/stat.h>

struct FileState {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified_ns = 0;  // modification time, in nanoseconds
  long long changed_ns = 0;   // change time, in nanoseconds
};

// The state that fstat or stat gave.
FileState file_state_of(const struct stat& info);
// 1 when a and b are the same file (device and inode).
int same_file(const FileState& a, const FileState& b);
// 1 when a and b are the same file with the same size and times.
int same_file_state(const FileState& a, const FileState& b);

#endif  // SHEAF_APP_READING_FILE_STATE_H
