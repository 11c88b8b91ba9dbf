// Document start: the output file, the per-document tables, the resource
// tag and the file header.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/code_page.h"
#include "platform/named_files.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// A new context at version with a new document started on it at path,
// through descriptor when it is not -1; null when either fails.
PdwContext* create_with_output(const char* path, int descriptor, int32_t version) {
  PdwContext* ctx = pdw_new();
  if (!ctx) return NULL;
  ctx->version = version;
  int opened = descriptor == -1 ? pdw_open_output(ctx, path)
                                : pdw_open_output_descriptor(ctx, descriptor, path);
  if (opened != 1) {
    pdw_delete(ctx);
    return NULL;
  }
  return ctx;
}

}  // namespace

PdwContext* pdw_create_file(const char* path, int32_t version) {
  return create_with_output(path, -1, version);
}

namespace {

// 1 when info describes a regular file; else 0, reported: a FIFO, a device
// or a socket takes no document.
int regular_output_file(PdwContext* ctx, const char* path, const struct stat* info) {
  if (S_ISREG(info->st_mode)) return 1;
  pdw_report_not_regular(ctx, path);
  return 0;
}

// Holds the file of fd, opened at path for a new document (created: the
// open made it), for the document: it must be a regular file; a file that
// a context holds for appending is refused (reported) before a byte of it
// changes; so is a file whose lock cannot be taken, since another program
// holds it (as its appending writer does). The locks are taken before the
// file is emptied and stay until the close, so that no appender (of
// another program, or another context of this one) starts on the file
// while the document is written. Once locked, the name must still lead to
// the file: another program may have put its own file there since the open
// (reported, and that file left alone). Bytes in a file that the open made
// are another writer's, written (and its lock given up) between the make
// and the lock: they stay (reported). An existing empty file (the
// temporary file made for an output) is kept as it is: truncating it,
// although it holds nothing, makes some file systems write it out at
// close. Result 1; else 0, with *reported telling whether the refusal was
// reported.
int hold_new_file(PdwContext* ctx, const char* path, int fd, int32_t created, int* reported) {
  *reported = 0;
  if (ctx->raw.before_lock) ctx->raw.before_lock(ctx);
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  if (!regular_output_file(ctx, path, &info) ||
      (!created && pdw_refuse_held_file(ctx, path, (uint64_t)info.st_dev, (uint64_t)info.st_ino)) ||
      !pdw_lock_held_file(ctx, path, fd) || !pdw_locked_file_named(ctx, path, &info)) {
    *reported = 1;
    return 0;
  }
  // The size under the lock: another writer may have filled the file before.
  if (fstat(fd, &info) != 0) return 0;
  if (created && info.st_size > 0) {
    pdw_signal_error(ctx, PDW_ERR_STATE,
                     "%s was written by another program as it was opened; it is left as it is",
                     path);
    *reported = 1;
    return 0;
  }
  return info.st_size == 0 || ftruncate(fd, 0) == 0;
}

// Reports path, named for a new document, as a FIFO that nothing reads
// (code 2): it is never waited for.
void report_unread_fifo(PdwContext* ctx, const char* path) {
  pdw_signal_error(ctx, PDW_ERR_IO, "%s is a FIFO that nothing reads", path);
}

// Opens path (looked up from the folder the context holds for it) for
// writing from its start; *created is 1 when the open made the file. An
// existing name is opened only when it leads to a regular file or a
// stream: a FIFO or a pipe (a link to one, as /dev/stdout) that a reader
// has open, or a character device (as /dev/null). A stream is written
// straight through as the standard output is (ctx->out.named_stream),
// without the locks and checks of a file; a FIFO that nothing reads is
// refused without waiting for a reader, and a folder, a socket or a block
// device without being opened. A file that the open made is never removed
// when its lock is refused: the lock's holder opened it after it was made,
// and may have written to it. *reported tells whether a refusal was
// reported.
FILE* open_for_writing(PdwContext* ctx, const char* path, int32_t* created, int* reported) {
  *created = 0;
  *reported = 0;
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  int fd = openat(ctx->out.folder, ctx->out.leaf, flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    *created = 1;
  } else if (errno == EEXIST) {
    fd = open_output_file_at(ctx->out.folder, ctx->out.leaf, flags);
    if (fd < 0 && errno == EINVAL) {
      pdw_report_not_regular(ctx, path);
      *reported = 1;
    } else if (fd < 0 && errno == ENXIO) {
      report_unread_fifo(ctx, path);
      *reported = 1;
    } else if (fd < 0 && errno == ESTALE) {
      pdw_report_replaced_at_open(ctx, path);
      *reported = 1;
    }
  }
  if (fd < 0) return NULL;
  struct stat info;
  ctx->out.named_stream = !*created && fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
  int held = ctx->out.named_stream || hold_new_file(ctx, path, fd, *created, reported);
  if (!held && *reported) *created = 0;
  FILE* stream = held ? fdopen(fd, "wb") : NULL;
  if (!stream) {
    if (*created) pdw_remove_made_file(ctx, path, fd);
    close(fd);
    *created = 0;
  }
  return stream;
}

// A stream over a copy of given, a descriptor of the file at path that the
// caller made for the new document: the name is never opened again, so
// that nothing put under it since (a link to another file) is written. The
// file is held as a file found at the name is (hold_new_file: refused when
// it is not regular, a context holds it for appending, another program
// holds it locked or the name leads elsewhere) and emptied; the writer
// never removes it, its name being the caller's. *reported tells whether a
// refusal was reported.
FILE* open_given_descriptor(PdwContext* ctx, int given, const char* path, int* reported) {
  *reported = 0;
  int fd = fcntl(given, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return NULL;
  FILE* stream = hold_new_file(ctx, path, fd, 0, reported) && lseek(fd, 0, SEEK_SET) == 0
                     ? fdopen(fd, "wb")
                     : NULL;
  if (!stream) close(fd);
  return stream;
}

// 1 when the descriptor of stream is in append mode: every write lands at
// the file's end, whatever the position.
int appends_at_end(FILE* stream) {
  int flags = fcntl(fileno(stream), F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

// Keeps the version the new document is opened with. One below 10, which
// has no header of its own, counts as 17 from now on (features raise it
// further as they need; the end reports it); one above 18 stays as it is
// (written as PDF 1.7, reported at the end).
void settle_asked_version(PdwContext* ctx) {
  ctx->asked_version = ctx->version;
  ctx->asked_below_headers = ctx->version < 10;
  if (ctx->asked_below_headers) ctx->version = 17;
}

// Starts a new document written to path: null or "" keeps it in memory,
// "-" writes to the standard output; given, when not -1, is a descriptor
// of the file at path to write through instead of opening path. Result 1,
// or -1.
int start_output(PdwContext* ctx, const char* path, int given, const char* call) {
  if (!pdw_context_valid(ctx)) return -1;
  pdw_scope_check(ctx, PDW_SCOPE_OBJECT, call);
  if (pdw_current_scope(ctx) != PDW_SCOPE_OBJECT) pdw_free_document(ctx);
  ctx->writing_mode = PDW_WRITING_NEW_FILE;
  if (!pdw_reset_document(ctx)) {
    // The tables that could be had go with the document given up.
    pdw_abandon_document(ctx);
    return -1;
  }
  ctx->io.write = NULL;
  ctx->io.read = NULL;
  ctx->io.seek = NULL;
  ctx->io.tell = NULL;
  if (path && *path) {
    // The name is kept before the file is made: a made file that is not
    // written whole is removed by its name.
    char* name = pdw_strdup_bytes(ctx, path);
    if (!name) {
      pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the name %s", path);
      pdw_abandon_document(ctx);
      return -1;
    }
    FILE* stream;
    if (strcmp(path, "-") == 0) {
      pdw_take_output_name(ctx, name, -1, NULL);
      stream = stdout;  // binary already on this platform
      ctx->out.owns_stream = 0;
      // The document starts where the standard output stands, which may be
      // after other bytes.
      long at = ftell(stream);
      ctx->out.start = at > 0 ? (int64_t)at : 0;
    } else {
      // The name is looked up from its folder, held from here to the
      // close, at the open and at every look after it: a change of the
      // working folder meanwhile changes nothing.
      const char* leaf = NULL;
      int folder = open_folder_of(name, &leaf);
      pdw_take_output_name(ctx, name, folder, leaf);
      int reported = 0;
      ctx->out.created = 0;
      ctx->out.named_stream = 0;
      stream = folder == -1 ? NULL
               : given >= 0 ? open_given_descriptor(ctx, given, path, &reported)
                            : open_for_writing(ctx, path, &ctx->out.created, &reported);
      if (!stream) {
        if (!reported) pdw_signal_error(ctx, PDW_ERR_IO, "cannot create %s", path);
        pdw_free_document(ctx);
        pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
        return -1;
      }
      ctx->out.owns_stream = 1;
    }
    // A descriptor that the writer did not open (the standard output, a
    // caller's) may be in append mode (>>, O_APPEND): it takes every write
    // at its end, so that the header is never written again.
    if (given >= 0 || !ctx->out.owns_stream) ctx->out.append_only = appends_at_end(stream);
    ctx->out.stream = stream;
    ctx->io.write = pdw_stdio_write;
    ctx->io.read = pdw_stdio_read;
    ctx->io.seek = pdw_stdio_seek;
    ctx->io.tell = pdw_stdio_tell;
  }
  settle_asked_version(ctx);
  pdw_write_header(ctx);
  return pdw_output_ok(ctx) ? 1 : -1;
}

}  // namespace

int pdw_open_output(PdwContext* ctx, const char* path) {
  return start_output(ctx, path, -1, "pdw_open_output");
}

int pdw_open_output_descriptor(PdwContext* ctx, int descriptor, const char* path) {
  if (descriptor < 0 || !path || !*path || strcmp(path, "-") == 0) return -1;
  return start_output(ctx, path, descriptor, "pdw_open_output_descriptor");
}

PdwContext* pdw_create_file_on_descriptor(int descriptor, const char* path, int32_t version) {
  return descriptor < 0 ? NULL : create_with_output(path, descriptor, version);
}

// Resets every concern (writer/core/concerns.cpp), the output buffer and
// the resource tag; enters document scope. Result 1, or 0 when the tables
// cannot be allocated.
int pdw_reset_document(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  int ok = pdw_concerns_reset(ctx);
  pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
  if (!pdw_output_reset(ctx)) ok = 0;
  pdw_make_random_tag(ctx);
  return ok;
}

// Five capital letters from fresh random bytes (the clock when none come),
// through a fixed permutation of A to Z. Resource names carry the tag so
// that resources added to an existing document do not collide with its own.
void pdw_tag_letters(const unsigned char codes[5], char* out) {
  static const char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
  for (int i = 0; i < 5; i++) out[i] = kLetters[codes[i] % 26];
  out[5] = 0;
}

void pdw_make_random_tag(PdwContext* ctx) {
  unsigned char bytes[5];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t seed = (uint64_t)now.tv_nsec ^ ((uint64_t)now.tv_sec << 20) ^ (uint64_t)getpid();
    for (int i = 0; i < 5; i++) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      bytes[i] = (unsigned char)(seed >> 56);
    }
  }
  pdw_tag_letters(bytes, ctx->doc_layer.resource_tag);
}

namespace {

// The header: the version line and a comment of four bytes above 127, on a
// line of its own so that the first object starts on a fresh line. Every
// header has the same length, so that it can be rewritten in place.
const char* header_version(int32_t version) {
  static const char* kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8"};
  if (pdw_version_has_header(version)) return kVersions[version - 10];
  return "1.7";
}

}  // namespace

int pdw_version_has_header(int32_t version) {
  return version >= 10 && version <= 18;
}

size_t pdw_format_header(int32_t version, char* out) {
  static const char kBinary[] = "\n%\xE2\xE3\xCF\xD3\n";
  memcpy(out, "%PDF-", 5);
  memcpy(out + 5, header_version(version), 3);
  memcpy(out + 8, kBinary, 7);
  return PDW_HEADER_LENGTH;
}

void pdw_write_header(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  char header[PDW_HEADER_LENGTH];
  pdw_format_header(ctx->version, header);
  pdw_write_bytes(ctx, header, PDW_HEADER_LENGTH);
}

int pdw_refresh_header(PdwContext* ctx) {
  PdwOutput* out = ctx->out.output;
  if (ctx->writing_mode != PDW_WRITING_NEW_FILE || !out || !out->start || out->failed ||
      out->flushed != 0 || (size_t)(out->cursor - out->start) < PDW_HEADER_LENGTH)
    return 0;
  pdw_format_header(ctx->version, (char*)out->start);
  return 1;
}

int pdw_header_fixed(const PdwContext* ctx) {
  const PdwOutput* out = ctx->out.output;
  if (!out || out->flushed == 0) return 0;
  return !ctx->io.write || !ctx->out.stream || ctx->out.append_only || ftell(ctx->out.stream) < 0;
}

int pdw_need_version(PdwContext* ctx, int32_t version, const char* what) {
  if (!pdw_context_valid(ctx) || version <= ctx->version) return 1;
  // An update is read by the version its file says; this writer does not
  // change it.
  if (ctx->writing_mode != PDW_WRITING_NEW_FILE) return 1;
  if (pdw_header_fixed(ctx)) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "%s needs PDF %d.%d, above the header taken", what,
                     version / 10, version % 10);
    return 0;
  }
  pdw_raise_version(ctx, version);
  return 1;
}

void pdw_reset_page_defaults(PdwContext* ctx, int keep_page) {
  if (!pdw_context_valid(ctx)) return;
  // Stamps and text items show text in the system code page: in the
  // alias of the built-in encoding for Windows-1252, else in an encoding
  // built from the code page (pdw_code_page_encoding).
  // Memory that the code page's name cannot have is reported as a copy of
  // it refused would be.
  std::string code_page;
  int named = pdw_run_allocating(ctx, [&] { code_page = system_code_page_for_fonts(); });
  const char* encoding = code_page.empty() ? PDW_ENCODING_ALIAS : code_page.c_str();
  pdw_free(ctx, ctx->page_defaults.encoding);
  ctx->page_defaults.encoding = named ? pdw_strdup_bytes(ctx, encoding) : NULL;
  if (!ctx->page_defaults.encoding)
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the encoding %s",
                     named ? encoding : "of the system code page");
  if (!keep_page) {
    ctx->page_defaults.width_pt = 594;
    ctx->page_defaults.height_pt = 792;
    ctx->page_defaults.existing_rotation = 0;
  }
}
