// Files opened by the names that users and callers give.
#ifndef SHEAF_PLATFORM_NAMED_FILES_H
#define SHEAF_PLATFORM_NAMED_FILES_H

// Opens path with the flags of open(2) as a name given to the program or the
// writer is opened: not waiting for a FIFO's other end, but waiting, as a
// plain open does, for the lease on a regular file to be broken. The file
// waited for is the regular file that the name led to when the lease was
// met, even if the name is given to another file (a FIFO) meanwhile; it is
// reached through /proc/self/fd. Where that cannot be opened, the name
// itself is opened again without waiting, again and again until the lease
// is broken, and what it opened is taken only when it is that very file
// (see open_regular_file_by_name).
// The descriptor is blocking. Result it, or -1 (errno set).
int open_file_by_name(const char* path, int flags);
// The same for name looked up in the folder of the descriptor folder
// (AT_FDCWD: the working folder), as openat(2) takes them.
int open_file_at(int folder, const char* name, int flags);

// Opens the regular file that path leads to with the flags of open(2), and
// nothing else: the name is looked up once, without opening what it leads
// to, the type is checked on what was found, and that very file is opened
// through /proc/self/fd, waiting for the break of a lease on it. A FIFO, a
// device or a folder under the name, also one renamed onto it between the
// look and the open, is never opened (EINVAL). Where /proc/self/fd cannot
// be opened (a chroot, a sandbox or a container without /proc), the name
// itself is opened, without waiting for a FIFO's other end (a lease's
// break is waited for by opening it so again until the open is taken), and
// the file it opened is taken only when it is the one found: the same
// type, device and inode. A FIFO renamed onto the name between the look
// and that open is then opened, and refused at once after it (EINVAL); a
// regular file renamed onto it is refused as another file than the one
// found (ESTALE). The open never creates or empties a file. The descriptor
// is blocking. Result it, or -1 (errno set).
int open_regular_file_by_name(const char* path, int flags);
// The same for name looked up in the folder of the descriptor folder.
int open_regular_file_at(int folder, const char* name, int flags);

// Opens what name in folder leads to for writing a document, as
// open_regular_file_at opens a regular file, and a stream alike: a FIFO (or
// a pipe, through a link into /proc/self/fd) that a reader has open, or a
// character device, opened without waiting (a FIFO without a reader is
// refused with ENXIO, never waited for; a device without its driver with
// ENODEV). A folder, a socket or a block device is never opened (EINVAL).
// The descriptor is blocking. Result it, or -1 (errno set).
int open_output_file_at(int folder, const char* name, int flags);

// Holds the folder that a relative path's last part is looked up in: the
// result is a descriptor of the folder alone (O_PATH), -1 with errno set
// when it cannot be had, and *leaf the last part within path (with the
// slashes that end path), to be looked up in it. A path without a folder
// part has the working folder's. An absolute path needs no folder: the
// result is AT_FDCWD and *leaf the whole path, which the look-ups take as
// it is. path is written to during the call (the folder's part ended for
// the open) and is as it was after it. A name held so is looked up the
// same way after a change of the working folder.
int open_folder_of(char* path, const char** leaf);

// For tests only: runs seam (null: none) with the folder and name between
// the check that the file found is of a kind taken and its open, in
// open_regular_file_at, open_output_file_at and where open_file_at meets a
// lease, where another program may rename a file onto the name.
void set_open_by_name_seam(void (*seam)(int folder, const char* name));
// For tests only: the folder in which the links of descriptors are looked
// up (null: /proc/self/fd), as a folder that is missing stands for a
// system without /proc. folder must stay as it is while it is set.
void set_descriptor_links_folder(const char* folder);

#endif  // SHEAF_PLATFORM_NAMED_FILES_H
