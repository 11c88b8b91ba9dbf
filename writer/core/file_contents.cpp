// Input files opened by name and read whole into memory.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/named_files.h"
#include "writer/core/context.h"

// The path is opened read-only first and the regular-file check is made on that descriptor with
// fstat, so the check and the read concern the same opened file.
int pdw_open_regular_fd(PdwContext* ctx, const char* path, int* fd) {
  *fd = -1;
  // A null or empty path gives PDW_FILE_NOT_OPENED without a report, the same as an open that
  // fails.
  if (!path || !*path) return PDW_FILE_NOT_OPENED;
  int opened = open_file_by_name(path, O_RDONLY | O_CLOEXEC);
  if (opened < 0) return PDW_FILE_NOT_OPENED;
  struct stat info;
  // An fstat that fails is treated like a file that is not regular: the descriptor is closed and
  // "not a file" is reported.
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    if (ctx) pdw_signal_error(ctx, PDW_ERR_IO, "%s is not a file", path);
    return PDW_FILE_NOT_REGULAR;
  }
  *fd = opened;
  return PDW_FILE_OPENED;
}

int pdw_open_regular_file(PdwContext* ctx, const char* path, const char* mode, FILE** file) {
  *file = NULL;
  int fd = -1;
  int result = pdw_open_regular_fd(ctx, path, &fd);
  if (result != PDW_FILE_OPENED) return result;
  *file = fdopen(fd, mode);
  // The stream never took the descriptor, so it is closed here.
  if (!*file) {
    close(fd);
    return PDW_FILE_NOT_OPENED;
  }
  return PDW_FILE_OPENED;
}

void pdw_report_no_memory_to_read(PdwContext* ctx, const char* path) {
  pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory to read %s", path ? path : "");
}

int pdw_read_whole_file(PdwContext* ctx, FILE* file, const char* path, unsigned char** data,
                        size_t* size) {
  *data = NULL;
  // The end of a folder's stream is no size: only a regular file's is.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return PDW_READ_FAILED;
  // The size comes from seeking to the end and reading the position back; ftell gives a long, and
  // a negative result is a failure.
  if (fseek(file, 0, SEEK_END) != 0) return PDW_READ_FAILED;
  long end = ftell(file);
  if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return PDW_READ_FAILED;
  unsigned char* block = (unsigned char*)pdw_alloc(ctx, (size_t)end);
  if (!block) {
    pdw_report_no_memory_to_read(ctx, path);
    return PDW_READ_NO_MEMORY;
  }
  // A short read frees the block and gives PDW_READ_FAILED, for example when the file shrank after
  // its size was taken.
  if (fread(block, 1, (size_t)end, file) != (size_t)end) {
    pdw_free(ctx, block);
    return PDW_READ_FAILED;
  }
  *data = block;
  *size = (size_t)end;
  return PDW_READ_DONE;
}
