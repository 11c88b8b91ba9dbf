/*
 * Finds the offset that a file's last startxref names by reading at most the last 1024 bytes and
 * passing them to the writer's syntax scanner; a result of 0 means no offset.
 */
#include "app/reading/startxref_tail.h"

#include <cstring>
#include <vector>

#include <unistd.h>

#include "writer/pdw_bridge.h"

namespace {

const long kTailSize = 1024;

}  // namespace

int find_last_startxref(const char* tail, long length, long long* offset) {
  int64_t value = 0;
  if (!tail || length <= 0 || !pdw_syntax_last_startxref(tail, (size_t)length, &value)) return 0;
  *offset = value;
  return 1;
}

int read_last_startxref(int fd, long long file_size, long long* offset) {
  if (fd < 0 || file_size <= 0) return 0;
  // A 300-byte file is read whole; a 5000-byte file from offset 3976.
  long length = file_size < kTailSize ? (long)file_size : kTailSize;
  std::vector<char> tail((size_t)length);
  long done = 0;
  while (done < length) {
    ssize_t n =
        pread(fd, tail.data() + done, (size_t)(length - done), (off_t)(file_size - length + done));
    // Short reads continue; an error or an early end of file gives 0.
    if (n <= 0) return 0;
    done += (long)n;
  }
  return find_last_startxref(tail.data(), length, offset);
}
