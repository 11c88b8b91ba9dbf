#include "app/reading/startxref_tail.h"

#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

const long kTailSize = 1024;

int is_pdf_white(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

}  // namespace

int find_last_startxref(const char* tail, long length, long long* offset) {
  static const char keyword[] = "startxref";
  const long keyword_length = (long)sizeof(keyword) - 1;
  if (!tail || length < keyword_length) return 0;
  for (long at = length - keyword_length; at >= 0; --at) {
    if (memcmp(tail + at, keyword, (size_t)keyword_length) != 0) continue;
    long i = at + keyword_length;
    while (i < length && is_pdf_white(tail[i])) ++i;
    long long value = 0;
    long digits = 0;
    while (i < length && tail[i] >= '0' && tail[i] <= '9') {
      if (value > (0x7fffffffffffffffLL - 9) / 10) return 0;
      value = value * 10 + (tail[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0) return 0;
    *offset = value;
    return 1;
  }
  return 0;
}

int read_last_startxref(int fd, long long file_size, long long* offset) {
  if (fd < 0 || file_size <= 0) return 0;
  long length = file_size < kTailSize ? (long)file_size : kTailSize;
  std::vector<char> tail((size_t)length);
  long done = 0;
  while (done < length) {
    ssize_t n =
        pread(fd, tail.data() + done, (size_t)(length - done), (off_t)(file_size - length + done));
    if (n <= 0) return 0;
    done += (long)n;
  }
  return find_last_startxref(tail.data(), length, offset);
}
