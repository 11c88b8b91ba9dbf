/*
 * Serves one in-memory file through a context's read and seek callbacks. file_bytes and read_at
 * are shared by every context, so reset_existing_file starts over, and add_existing_object appends
 * objects and records their offsets.
 */
#include "support/existing_file.h"

#include <string.h>

#include "writer/core/context.h"

namespace sheaf_test {

namespace {

std::string file_bytes = "%PDF-1.4\n";
size_t read_at = 0;

size_t read_existing(PdwContext*, void* buffer, size_t length) {
  // At or past the end nothing is copied and 0 is returned.
  size_t n = read_at < file_bytes.size() ? file_bytes.size() - read_at : 0;
  if (n > length) n = length;
  memcpy(buffer, file_bytes.data() + read_at, n);
  read_at += n;
  return n;
}

int seek_existing(PdwContext*, long offset, int origin) {
  // Only origin 0 is served; an offset equal to the size is allowed.
  if (origin != 0 || offset < 0 || (size_t)offset > file_bytes.size()) return 0;
  read_at = (size_t)offset;
  return 1;
}

}  // namespace

void reset_existing_file(const std::string& head) {
  file_bytes = head;
  read_at = 0;
}

void serve_existing_file(PdwContext* ctx) {
  pdw_set_read_callback(ctx, read_existing);
  pdw_set_seek_callback(ctx, seek_existing);
}

void add_existing_object(PdwContext* ctx, int number, const std::string& text) {
  pdw_set_old_object_entry(ctx, number, (int64_t)file_bytes.size(), 0, PDW_OLD_ENTRY_RECORD);
  file_bytes += text + "\n";
}

}  // namespace sheaf_test
