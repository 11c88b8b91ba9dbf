#include "app/reading/file_state.h"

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
