#include "support/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace sheaf_test {

int take_lock(int fd, LockKind kind) {
  if (kind == kFlockExclusive || kind == kFlockShared)
    return flock(fd, (kind == kFlockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = kind == kProcessRead ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, kind == kDescriptionWrite ? F_OFD_SETLK : F_SETLK, &lock);
}

LockHolder::LockHolder(const std::string& file, LockKind kind) {
  // Both pipes are closed on exec, so that no program started meanwhile
  // keeps the release pipe open.
  if (pipe2(ready_, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe after a fork, until the exit. The process
    // waits for the end of the release pipe, whose writing end it closes.
    close(release_[1]);
    char taken = 0;
    int fd = open(file.c_str(), O_RDWR);
    if (fd >= 0 && take_lock(fd, kind) == 0) taken = 1;
    if (write(ready_[1], &taken, 1) != 1) _exit(1);
    while (read(release_[0], &taken, 1) > 0) {
    }
    _exit(0);
  }
  char taken = 0;
  taken_ = pid_ > 0 && read(ready_[0], &taken, 1) == 1 && taken == 1;
}

LockHolder::~LockHolder() {
  for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
    if (fd >= 0) close(fd);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

}  // namespace sheaf_test
