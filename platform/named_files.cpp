// Files opened by name without waiting for a FIFO, yet waiting for a lease.
#include "platform/named_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void (*open_by_name_seam)(int folder, const char* name) = nullptr;
const char* links_folder = nullptr;

// The kinds of file that an open by name takes.
enum Kinds { kRegularFiles = 1, kStreams = 2 };

// 1 when a file of mode is of the kinds taken: a stream is a FIFO (a pipe
// too) or a character device.
int kind_taken(mode_t mode, int kinds) {
  if (S_ISREG(mode)) return (kinds & kRegularFiles) != 0;
  return (kinds & kStreams) != 0 && (S_ISFIFO(mode) || S_ISCHR(mode));
}

// Clears O_NONBLOCK on fd, which is closed when that fails. Result fd, or
// -1 (errno set).
int made_blocking(int fd) {
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Opens the file of found (an O_PATH descriptor) through its link in the
// descriptors' folder (/proc/self/fd), which reaches that very file
// whatever its name leads to by then. Result the descriptor, -1 with
// errno set, or -2 when that folder cannot be opened (no /proc).
int open_through_link(int found, int flags) {
  // The link's name takes no allocation, so that the open never throws:
  // "/proc/self/fd/" and a descriptor's digits always fit; a test's folder
  // that does not counts as missing.
  char link[64];
  int length =
      snprintf(link, sizeof link, "%s/%d", links_folder ? links_folder : "/proc/self/fd", found);
  if (length < 0 || (size_t)length >= sizeof link) return -2;
  int fd = open(link, flags);
  if (fd < 0 && errno == ENOENT) return -2;
  return fd;
}

// Opens name in folder again, without /proc, never waiting for a FIFO's
// other end. The break of a lease on a regular file (the only file that
// refuses such an open with EWOULDBLOCK; the open began the break) is
// waited for by opening again without waiting, a little later each time,
// until the lease's holder gives it up or the system breaks it: a FIFO
// renamed onto the name meanwhile is opened without waiting too, and
// refused by the caller. Result the descriptor, or -1 (errno set).
int open_name_again(int folder, const char* name, int flags, const struct stat* found) {
  const useconds_t kLongestPause = 100000;
  useconds_t pause = 1000;
  int fd = openat(folder, name, flags | O_NONBLOCK);
  while (fd < 0 && errno == EWOULDBLOCK && S_ISREG(found->st_mode)) {
    usleep(pause);
    if (pause < kLongestPause) pause *= 2;
    fd = openat(folder, name, flags | O_NONBLOCK);
  }
  return fd;
}

// The file that name in folder leads to, of the kinds taken, opened with
// flags through a descriptor of the file itself (O_PATH), which neither
// opens the file (a FIFO does not wait for its writer, a device sees
// nothing) nor breaks a lease. The open is made through it: it reaches
// this very file, whatever the name leads to by then, and waits for the
// break of a lease on it; a stream is opened without waiting (a FIFO
// without a reader refuses with ENXIO). Without /proc the name is opened
// again, and what that opened is kept only when it is the file found.
// refused is errno for a file of a kind not taken; ESTALE says that the
// name led to another file of a kind taken by the time it was opened.
// Result the descriptor, or -1 (errno set).
int open_found_file(int folder, const char* name, int flags, int kinds, int refused) {
  int found = openat(folder, name, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
  if (found < 0) return -1;
  struct stat checked;
  if (fstat(found, &checked) != 0 || !kind_taken(checked.st_mode, kinds)) {
    close(found);
    errno = refused;
    return -1;
  }
  if (open_by_name_seam) open_by_name_seam(folder, name);
  // The file exists and was found by the name already: creating, emptying
  // and refusing a link have no part in this open.
  int opening = flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW | O_NONBLOCK);
  int waits = S_ISREG(checked.st_mode);
  int fd = open_through_link(found, opening | (waits ? 0 : O_NONBLOCK));
  // Opened again by its name, a file is opened without waiting.
  int nonblocking = !waits;
  if (fd == -2) {
    fd = open_name_again(folder, name, opening | (flags & O_NOFOLLOW), &checked);
    nonblocking = 1;
  }
  // Only a FIFO refuses with ENXIO for want of a reader; a device without
  // its driver is a file that cannot be opened.
  if (fd < 0 && errno == ENXIO && !S_ISFIFO(checked.st_mode)) errno = ENODEV;
  struct stat opened;
  if (fd >= 0 && fstat(fd, &opened) != 0) {
    close(fd);
    fd = -1;
  } else if (fd >= 0 && ((opened.st_mode & S_IFMT) != (checked.st_mode & S_IFMT) ||
                         opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)) {
    close(fd);
    fd = -1;
    errno = kind_taken(opened.st_mode, kinds) ? ESTALE : refused;
  }
  int error = errno;
  close(found);
  errno = error;
  if (fd < 0) return -1;
  return nonblocking ? made_blocking(fd) : fd;
}

}  // namespace

void set_open_by_name_seam(void (*seam)(int folder, const char* name)) {
  open_by_name_seam = seam;
}

void set_descriptor_links_folder(const char* folder) {
  links_folder = folder;
}

int open_regular_file_at(int folder, const char* name, int flags) {
  return open_found_file(folder, name, flags, kRegularFiles, EINVAL);
}

int open_regular_file_by_name(const char* path, int flags) {
  return open_regular_file_at(AT_FDCWD, path, flags);
}

int open_output_file_at(int folder, const char* name, int flags) {
  return open_found_file(folder, name, flags, kRegularFiles | kStreams, EINVAL);
}

int open_file_at(int folder, const char* name, int flags) {
  // Without O_NONBLOCK the open of a FIFO would wait for its other end.
  // With it, a regular file under a lease (as a file server holds on the
  // files it serves) refuses the open with EWOULDBLOCK, the break of the
  // lease begun: such a file is opened again, waiting for the break.
  int fd = openat(folder, name, flags | O_NONBLOCK);
  if (fd < 0 && errno == EWOULDBLOCK)
    return open_found_file(folder, name, flags, kRegularFiles, EWOULDBLOCK);
  return fd >= 0 ? made_blocking(fd) : -1;
}

int open_file_by_name(const char* path, int flags) {
  return open_file_at(AT_FDCWD, path, flags);
}

int open_folder_of(char* path, const char** leaf) {
  const int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // An absolute name leads to the same place from any working folder: it
  // is looked up whole, and no folder is held for it.
  if (path[0] == '/') {
    *leaf = path;
    return AT_FDCWD;
  }
  size_t end = strlen(path);
  while (end > 0 && path[end - 1] == '/') end--;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') start--;
  // A leaf without a folder part is in the working folder.
  *leaf = path + start;
  if (start == 0) return open(".", folder_flags);
  // The folder's part without the slashes before the leaf; "/" keeps its
  // one.
  size_t cut = start;
  while (cut > 1 && path[cut - 1] == '/') cut--;
  char kept = path[cut];
  path[cut] = 0;
  int fd = open(path, folder_flags);
  int error = errno;
  path[cut] = kept;
  errno = error;
  return fd;
}
