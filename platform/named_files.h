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

// Opens the regular file that path leads to with the flags of open(2), and
// nothing else: the name is looked up once, without opening what it leads
// to, the type is checked on what was found, and that very file is opened
// through /proc/self/fd, waiting for the break of a lease on it. A FIFO, a
// device or a folder under the name, also one renamed onto it between the
// look and the open, is never opened (EINVAL); where /proc cannot be
// opened, no file is (EINVAL). The descriptor is blocking. Result it, or -1
// (errno set).
int open_regular_file_by_name(const char* path, int flags);

// For tests only: runs seam (null: none) with the path between the check
// that the file found is a regular file and its open, in
// open_regular_file_by_name and where open_file_by_name meets a lease, where
// another program may rename a file onto the name.
void set_open_by_name_seam(void (*seam)(const char* path));

#endif  // SHEAF_PLATFORM_NAMED_FILES_H
