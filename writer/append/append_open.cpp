// Opening an existing file for appending: the checks on the file itself
// (a regular file, not read-only, an accepted header within its first 16
// bytes), the stream opened for appending only (nothing is ever created or
// truncated), and the steps that read what the update needs.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/named_files.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/standard_security.h"

namespace {

// The headers accepted, compared without regard to case. Files of any of
// these versions may end in a classic cross-reference table; one that ends
// in a cross-reference stream is refused when its sections are read.
const char* const kAcceptedHeaders[] = {"%PDF-1.2", "%PDF-1.3", "%PDF-1.4", "%PDF-1.5",
                                        "%PDF-1.1", "%PDF-1.6", "%PDF-1.7", "%PDF-2.0"};

// The position of the header's "%" among the got bytes, or -1 when they
// hold no accepted header there.
int64_t find_header(const unsigned char* head, size_t got) {
  const unsigned char* percent = (const unsigned char*)memchr(head, '%', got);
  if (!percent) return -1;
  size_t at = (size_t)(percent - head);
  if (got - at < 8) return -1;
  for (const char* accepted : kAcceptedHeaders)
    if (pdw_strnicmp((const char*)head + at, accepted, 8) == 0) return (int64_t)at;
  return -1;
}

// The name of the file opened for appending: path (for the reports), and
// its last part leaf as looked up in the folder held for it.
struct HeldName {
  const char* path;
  int folder;
  const char* leaf;
};

// 1 when the file may not be written: no write permission bit is set (the
// read-only attribute of the file), or this process may not write it.
int file_read_only(const HeldName& name, const struct stat* info) {
  if ((info->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return 1;
  return faccessat(name.folder, name.leaf, W_OK, 0) != 0;
}

// Checks the file before it is opened for writing. Result 1 with the
// header's position in *shift, or -1 or -3 with the reason reported.
int check_existing_file(PdwContext* ctx, const HeldName& name, int64_t* shift, struct stat* info) {
  const char* path = name.path;
  int fd = open_file_at(name.folder, name.leaf, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s", path);
    return PDW_OPEN_REFUSED;
  }
  int result = 1;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    pdw_report_not_regular(ctx, path);
    result = PDW_OPEN_REFUSED;
  } else if (pdw_refuse_held_file(ctx, path, (uint64_t)info->st_dev, (uint64_t)info->st_ino)) {
    result = PDW_OPEN_REFUSED;
  } else if (file_read_only(name, info)) {
    pdw_signal_error(ctx, PDW_ERR_IO, "%s is read-only; it is left as it is", path);
    result = PDW_OPEN_REFUSED;
  } else {
    unsigned char head[PDW_APPEND_HEADER_WINDOW];
    ssize_t got = read(fd, head, sizeof head);
    *shift = got > 0 ? find_header(head, (size_t)got) : -1;
    if (*shift < 0) {
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "%s does not begin with an accepted PDF header", path);
      result = PDW_OPEN_BAD_HEADER;
    }
  }
  close(fd);
  return result;
}

// Opens the checked file for appending (never creating it, nor waiting for
// a FIFO that took its name) as a stream without a buffer of its own (the
// output is the buffer, so that what a write hands over is in the file or
// reported), locked against other programs. Null when it cannot be opened
// or locked, or is no longer the file checked; *reported tells whether the
// reason was reported.
FILE* open_append_stream(PdwContext* ctx, const HeldName& name, const struct stat* checked,
                         int* reported) {
  const char* path = name.path;
  *reported = 0;
  int fd = open_file_at(name.folder, name.leaf, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_dev != checked->st_dev || info.st_ino != checked->st_ino) {
    close(fd);
    return NULL;
  }
  if (!pdw_lock_held_file(ctx, path, fd)) {
    *reported = 1;
    close(fd);
    return NULL;
  }
  FILE* stream = fdopen(fd, "a+b");
  if (!stream || setvbuf(stream, NULL, _IONBF, 0) != 0) {
    if (stream)
      fclose(stream);
    else
      close(fd);
    return NULL;
  }
  return stream;
}

// The steps after the stream is in place: cross-reference sections and
// trailers, encryption, information and pages. Result 1, or 0 (reported).
// Memory refused anywhere in them fails the open, reported once: a value
// that could not be copied reads as one that is not there, and the update
// would go on without a page or an entry of the information.
int read_existing_file(PdwContext* ctx, const char* path) {
  PdwRawFile file;
  int ok = pdw_raw_open(ctx, &file) && pdw_read_existing_xref(ctx, &file);
  int32_t encrypt = ctx->encryption.encrypt_number;
  if (ok && encrypt > 0) ok = pdw_read_existing_encrypt(ctx, &file, encrypt);
  if (ok) ok = pdw_read_existing_info(ctx, &file) && pdw_collect_existing_pages(ctx, &file);
  if (pdw_report_refused_memory(ctx, file.mark, "no memory to read %s", path)) ok = 0;
  // A file that ends in a comment without a line end ("%%EOF") would take
  // the first appended line into that comment.
  int last = ok ? pdw_raw_byte(&file, file.size - 1) : -1;
  if (ok && last != '\n' && last != '\r') pdw_write_string(ctx, "\r\n");
  pdw_raw_close(&file);
  return ok;
}

// The password is tried by one open only.
void wipe_password(PdwContext* ctx) {
  pdw_wipe(ctx->raw.password, sizeof ctx->raw.password);
  ctx->raw.password_length = 0;
}

}  // namespace

int pdw_open_for_append(PdwContext* ctx, const char* path) {
  if (!pdw_context_valid(ctx)) return PDW_OPEN_REFUSED;
  int result = PDW_OPEN_REFUSED;
  int64_t shift = 0;
  struct stat checked;
  FILE* stream = NULL;
  // The name is looked up from its folder, held from here to the close, at
  // the open and at every look after it: a change of the working folder
  // meanwhile changes nothing.
  char* copy = NULL;
  HeldName name = {path, -1, NULL};
  if (!path || !*path) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "pdw_open_for_append: no path");
  } else if (!(copy = pdw_strdup_bytes(ctx, path))) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the name %s", path);
  } else if ((name.folder = open_folder_of(copy, &name.leaf)) == -1) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s", path);
  } else if ((result = check_existing_file(ctx, name, &shift, &checked)) == 1) {
    result = PDW_OPEN_REFUSED;
    int reported = 0;
    if (!(stream = open_append_stream(ctx, name, &checked, &reported)) && !reported)
      pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s for appending", path);
  }
  if (stream && !pdw_begin_update(ctx, stream, PDW_WRITING_APPENDED_UPDATE)) {
    fclose(stream);
    stream = NULL;
    result = PDW_OPEN_REFUSED;
  }
  if (!stream) {
    if (name.folder >= 0) close(name.folder);
    pdw_free(ctx, copy);
    wipe_password(ctx);
    return result;
  }
  ctx->out.owns_stream = 1;
  pdw_take_output_name(ctx, copy, name.folder, name.leaf);
  if (!pdw_hold_file(ctx, path)) {
    wipe_password(ctx);
    pdw_abandon_document(ctx);
    return PDW_OPEN_REFUSED;
  }
  ctx->io.seek = pdw_raw_seek;
  ctx->raw.header_shift = shift;
  ctx->raw.data_size = ctx->append.existing_size - shift;
  // Offsets of the update count from the header, as the file's own do.
  pdw_output_continue_at(ctx, ctx->raw.data_size);
  int ok = ctx->raw.data_size > 0 && read_existing_file(ctx, path);
  wipe_password(ctx);
  if (!ok) {
    pdw_abandon_document(ctx);
    return PDW_OPEN_REFUSED;
  }
  return 1;
}

PdwContext* pdw_open_existing_file(const char* path, int* code) {
  int result = PDW_OPEN_REFUSED;
  PdwContext* ctx = pdw_new();
  if (ctx) result = pdw_open_for_append(ctx, path);
  if (result != 1 && ctx) {
    pdw_release(ctx);
    ctx = NULL;
  }
  if (code) *code = result;
  return ctx;
}

int pdw_set_open_password(PdwContext* ctx, const void* password, size_t length) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!password) length = 0;
  if (length > sizeof ctx->raw.password) length = sizeof ctx->raw.password;
  pdw_wipe(ctx->raw.password, sizeof ctx->raw.password);
  if (length) memcpy(ctx->raw.password, password, length);
  ctx->raw.password_length = length;
  return 1;
}

int32_t pdw_existing_page_count(const PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || ctx->writing_mode != PDW_WRITING_APPENDED_UPDATE) return 0;
  return ctx->raw.page_count;
}

const char* pdw_existing_page_text(const PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx) || index < 0 || index >= ctx->raw.page_count || !ctx->raw.pages)
    return NULL;
  return ctx->raw.pages[index].text;
}

namespace {

// Frees the page texts and table, the kept windows and the kept resources;
// the password set for the next open stays.
void clear_raw_pages(PdwContext* ctx) {
  PdwRawAppend* raw = &ctx->raw;
  for (int32_t i = 0; i < raw->page_count && raw->pages; i++) pdw_free(ctx, raw->pages[i].text);
  pdw_free(ctx, raw->pages);
  raw->pages = NULL;
  raw->page_count = 0;
  raw->page_capacity = 0;
  raw->pages_root = 0;
  raw->editing = -1;
  raw->header_shift = 0;
  raw->data_size = 0;
  raw->id_length = 0;
  for (PdwRawWindow& window : raw->windows) {
    pdw_free(ctx, window.data);
    memset(&window, 0, sizeof window);
  }
  raw->window_clock = 0;
  raw->window_current = 0;
  raw->windows_busy = 0;
  pdw_text_free(ctx, &raw->resources_text);
  raw->resources_number = 0;
  raw->resources_offset = 0;
  raw->wrapper_streams[0] = raw->wrapper_streams[1] = 0;
}

}  // namespace

int pdw_reset_raw_append(PdwContext* ctx) {
  clear_raw_pages(ctx);
  return 1;
}

void pdw_free_raw_append(PdwContext* ctx) {
  clear_raw_pages(ctx);
}
