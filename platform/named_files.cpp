// Files opened by name without waiting for a FIFO, yet waiting for a lease.
#include "platform/named_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void (*open_by_name_seam)(const char* path) = nullptr;

// The regular file that path leads to, opened with flags through a
// descriptor of the file itself (O_PATH), which neither opens the file (a
// FIFO does not wait for its writer, a device sees nothing) nor breaks a
// lease. The open is made through it: it reaches this very file, whatever
// the name leads to by then, and waits for the break of a lease on it.
// refused is errno for a name that leads to no regular file. Result the
// descriptor, or -1 (errno set).
int open_found_regular_file(const char* path, int flags, int refused) {
  int found = open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
  if (found < 0) return -1;
  struct stat checked;
  if (fstat(found, &checked) != 0 || !S_ISREG(checked.st_mode)) {
    close(found);
    errno = refused;
    return -1;
  }
  if (open_by_name_seam) open_by_name_seam(path);
  // The file exists and was found by the name already: creating, and
  // refusing a link, have no part in this open. The link's name takes no
  // allocation, so that the open never throws: "/proc/self/fd/" and a
  // descriptor's digits always fit.
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", found);
  int fd = open(link, flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK));
  // Without /proc the file cannot be reached but by its name: it is
  // refused as a file that is not regular.
  if (fd < 0 && errno == ENOENT) errno = refused;
  struct stat opened;
  if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev ||
                  opened.st_ino != checked.st_ino)) {
    close(fd);
    fd = -1;
    errno = refused;
  }
  int error = errno;
  close(found);
  errno = error;
  return fd;
}

}  // namespace

void set_open_by_name_seam(void (*seam)(const char* path)) {
  open_by_name_seam = seam;
}

int open_regular_file_by_name(const char* path, int flags) {
  return open_found_regular_file(path, flags, EINVAL);
}

int open_file_by_name(const char* path, int flags) {
  // Without O_NONBLOCK the open of a FIFO would wait for its other end.
  // With it, a regular file under a lease (as a file server holds on the
  // files it serves) refuses the open with EWOULDBLOCK, the break of the
  // lease begun: such a file is opened again, waiting for the break.
  int fd = open(path, flags | O_NONBLOCK);
  if (fd < 0 && errno == EWOULDBLOCK) return open_found_regular_file(path, flags, EWOULDBLOCK);
  if (fd < 0) return -1;
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}
