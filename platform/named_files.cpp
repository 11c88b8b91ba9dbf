// Files opened by name without waiting for a FIFO, yet waiting for a lease.
#include "platform/named_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_file_by_name(const char* path, int flags) {
  // Without O_NONBLOCK the open of a FIFO would wait for its other end.
  // With it, a regular file under a lease (as a file server holds on the
  // files it serves) refuses the open with EWOULDBLOCK, the break of the
  // lease begun: such a file is opened again, waiting for the break, while
  // its name still leads to a regular file.
  int fd = open(path, flags | O_NONBLOCK);
  if (fd < 0 && errno == EWOULDBLOCK) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
      errno = EWOULDBLOCK;
      return -1;
    }
    return open(path, flags);
  }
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
