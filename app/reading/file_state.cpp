/*
 * Turns fstat results into a FileState and compares them, so still_as_read can tell whether an
 * open descriptor still shows the file that was read. Identity, size and modification time must
 * match exactly. Only a moved change time falls back to ReadBlocks, which compares the noted bytes
 * with those now in the file.
 */
#include "app/reading/file_state.h"

#include "app/reading/read_blocks.h"

namespace {

long long nanoseconds(const struct timespec& time) {
  return (long long)time.tv_sec * 1000000000 + time.tv_nsec;
}

}  // namespace

FileState file_state_of(const struct stat& info) {
  FileState state;
  state.device = (unsigned long long)info.st_dev;
  state.inode = (unsigned long long)info.st_ino;
  state.size = (long long)info.st_size;
  state.modified_ns = nanoseconds(info.st_mtim);
  state.changed_ns = nanoseconds(info.st_ctim);
  return state;
}

int same_file(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode;
}

int same_file_state(const FileState& a, const FileState& b) {
  return same_file(a, b) && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

int still_as_read(int descriptor, const FileState& then, const ReadBlocks* read, FileState* now) {
  struct stat info;
  // When the descriptor, fstat or an inconsistent read fails here, now is left as it was.
  if (descriptor < 0 || fstat(descriptor, &info) != 0 || (read && !read->consistent())) return 0;
  const FileState state = file_state_of(info);
  if (now) *now = state;
  if (!same_file(state, then) || state.size != then.size || state.modified_ns != then.modified_ns)
    return 0;
  if (state.changed_ns == then.changed_ns) return 1;
  return read && read->same_on(descriptor);
}
