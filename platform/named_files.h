// Files opened by the names that users and callers give.
#ifndef SHEAF_PLATFORM_NAMED_FILES_H
#define SHEAF_PLATFORM_NAMED_FILES_H

// Opens path with the flags of open(2) as a name given to the program or the
// writer is opened: not waiting for a FIFO's other end, but waiting, as a
// plain open does, for the lease on a regular file to be broken. The file
// waited for is the regular file that the name led to when the lease was
// met, even if the name is given to another file (a FIFO) meanwhile; it is
// reached through /proc/self/fd, and where that cannot be opened a file
// under a lease is refused (EWOULDBLOCK). The descriptor is blocking.
// Result it, or -1 (errno set).
int open_file_by_name(const char* path, int flags);

// For tests only: runs seam (null: none) with the path in open_file_by_name
// between the check that a file under a lease is a regular file and the open
// that waits for the lease, where another program may rename a file onto the
// name.
void set_open_by_name_seam(void (*seam)(const char* path));

#endif  // SHEAF_PLATFORM_NAMED_FILES_H
