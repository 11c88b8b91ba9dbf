// Advisory locks on files, as other programs hold them: taken on a
// descriptor, or held by a process of its own for as long as the test
// needs.
#ifndef SHEAF_TESTS_SUPPORT_FILE_LOCK_H
#define SHEAF_TESTS_SUPPORT_FILE_LOCK_H

#include <sys/types.h>

#include <string>

namespace sheaf_test {

// The advisory locks that other programs hold on a file: flock's
// (exclusive or shared, as flock(1) and many programs take it) and fcntl's
// (the write lock of an open file description, a process's write or read
// lock).
enum LockKind { kFlockExclusive, kFlockShared, kDescriptionWrite, kProcessWrite, kProcessRead };

// Takes a lock of kind on fd, without waiting. Result 0, or -1.
int take_lock(int fd, LockKind kind);

// Another program that holds a lock on a file: a process of its own that
// opens the file, takes the lock and keeps it until the holder is
// destroyed (the lock of a process goes with any close of the file in that
// process, so this one must be another).
class LockHolder {
 public:
  LockHolder(const std::string& file, LockKind kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // True when the process took the lock.
  bool taken() const { return taken_; }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool taken_ = false;
};

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_FILE_LOCK_H
