// What tells whether a file is still the one that was read: its identity
// (device and inode), its size and modification time, and its change time,
// which the system sets on every write and no program can set back as
// `touch -r` sets back the modification time. The change time also moves
// when only the file's links, access time or mode change: a file whose
// change time alone moved is the one read when the bytes read are still
// those in the file (ReadBlocks).
#ifndef SHEAF_APP_READING_FILE_STATE_H
#define SHEAF_APP_READING_FILE_STATE_H

#include <sys/stat.h>

class ReadBlocks;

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

// 1 when the file of descriptor is still the file read as then: the same
// file with the same size and modification time and, when its change time
// moved, the bytes that read noted still in it (read null: the change time
// must be the same). 0 when it changed or cannot be looked at. now, when
// given, receives the file's state. Memory for reading the bytes again
// throws std::bad_alloc.
int still_as_read(int descriptor, const FileState& then, const ReadBlocks* read,
                  FileState* now = nullptr);

#endif  // SHEAF_APP_READING_FILE_STATE_H
