// Files opened by the names that users and callers give.
#ifndef SHEAF_PLATFORM_NAMED_FILES_H
#define SHEAF_PLATFORM_NAMED_FILES_H

// Opens path with the flags of open(2) as a name given to the program or the
// writer is opened: not waiting for a FIFO's other end, but waiting, as a
// plain open does, for the lease on a regular file to be broken. The
// descriptor is blocking. Result it, or -1 (errno set).
int open_file_by_name(const char* path, int flags);

#endif  // SHEAF_PLATFORM_NAMED_FILES_H
