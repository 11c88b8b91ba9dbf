// Input files opened by name and read whole into memory: the font and image
// readers parse their files from there, every length checked against the
// size read.
#ifndef SHEAF_WRITER_CORE_FILE_CONTENTS_H
#define SHEAF_WRITER_CORE_FILE_CONTENTS_H

#include <stddef.h>
#include <stdio.h>

struct PdwContext;

// Results of pdw_open_regular_file.
#define PDW_FILE_OPENED 1
#define PDW_FILE_NOT_OPENED 0      // cannot be opened; not reported, the caller says so
#define PDW_FILE_NOT_REGULAR (-1)  // a folder, FIFO, device, ...: reported

// Opens a file by name for reading as a stream of the mode ("r" or "rb").
// Only a regular file is read: the check is made on the opened descriptor,
// and the open does not wait for a FIFO's writer. Anything else is reported
// with code 2 as "<path> is not a file" (when ctx is given) and not opened.
// Result PDW_FILE_*; *file is the stream when opened, else null.
int pdw_open_regular_file(PdwContext* ctx, const char* path, const char* mode, FILE** file);

// The same for a descriptor (opened read-only): *fd is it when opened,
// else -1.
int pdw_open_regular_fd(PdwContext* ctx, const char* path, int* fd);

// Reports that memory for reading the file at path cannot be had (code 1,
// "no memory to read <path>"): no fault of the file's.
void pdw_report_no_memory_to_read(PdwContext* ctx, const char* path);

// Results of pdw_read_whole_file.
#define PDW_READ_DONE 1
#define PDW_READ_FAILED 0        // not a regular file, or a seek, tell or read failed: not reported
#define PDW_READ_NO_MEMORY (-1)  // the block cannot be had: reported

// Reads a whole open regular file, named path, into a new block (freed with
// pdw_free): *data and *size set when done, else *data null. Memory that
// cannot be had for the block is reported with code 1 ("no memory to read
// <path>"), not as a file that cannot be read; other failures are left to
// the caller. Result PDW_READ_*.
int pdw_read_whole_file(PdwContext* ctx, FILE* file, const char* path, unsigned char** data,
                        size_t* size);

#endif  // SHEAF_WRITER_CORE_FILE_CONTENTS_H
