// Creation and deletion of writer contexts, the scope stack, the error
// routine and the default memory callbacks.
#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "platform/text_case.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/standard_security.h"

namespace {

void empty_error_handler(PdwContext*, int, const char*) {}

}  // namespace

// Allocates size bytes (1 when 0); clears them when a context is given.
void* pdw_default_alloc(PdwContext* ctx, size_t size, const char*) {
  void* block = malloc(size ? size : 1);
  if (block && ctx) memset(block, 0, size ? size : 1);
  return block;
}

// Allocates through the context's allocate callback and clears the block.
void* pdw_alloc_zeroed(PdwContext* ctx, size_t size, const char* text) {
  if (!ctx || !ctx->mem.alloc) return NULL;
  size_t n = size ? size : 1;
  void* block = ctx->mem.alloc(ctx, n, text);
  if (!block) ctx->mem.refused++;
  // The default allocator clears its blocks already.
  if (block && ctx->mem.alloc != pdw_default_alloc) memset(block, 0, n);
  return block;
}

void* pdw_default_realloc(PdwContext*, void* block, size_t size, const char*) {
  return realloc(block, size ? size : 1);
}

void pdw_default_free(PdwContext*, void* block) {
  free(block);
}

void* pdw_alloc(PdwContext* ctx, size_t size) {
  return pdw_alloc_zeroed(ctx, size, " ");
}

void* pdw_alloc_array(PdwContext* ctx, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) {
    if (ctx) ctx->mem.refused++;
    return NULL;
  }
  return pdw_alloc_zeroed(ctx, count * size, " ");
}

void* pdw_realloc_array(PdwContext* ctx, void* block, size_t count, size_t size) {
  if (!ctx || !ctx->mem.realloc) return NULL;
  if (size && count > SIZE_MAX / size) {
    ctx->mem.refused++;
    return NULL;
  }
  void* grown = ctx->mem.realloc(ctx, block, count * size, " ");
  if (!grown) ctx->mem.refused++;
  return grown;
}

uint32_t pdw_memory_mark(const PdwContext* ctx) {
  return ctx->mem.refused;
}

int pdw_memory_refused_since(const PdwContext* ctx, uint32_t mark) {
  return ctx->mem.refused != mark;
}

uint32_t pdw_refused_allocations(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? pdw_memory_mark(ctx) : 0;
}

int pdw_report_refused_memory_v(PdwContext* ctx, uint32_t mark, const char* format, va_list args) {
  if (!pdw_memory_refused_since(ctx, mark)) return 0;
  if (ctx->mem.refused_reported != ctx->mem.refused)
    pdw_signal_error_v(ctx, PDW_ERR_RESOURCE, format, args);
  return 1;
}

int pdw_report_refused_memory(PdwContext* ctx, uint32_t mark, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int refused = pdw_report_refused_memory_v(ctx, mark, format, args);
  va_end(args);
  return refused;
}

void pdw_free(PdwContext* ctx, void* block) {
  if (block && ctx && ctx->mem.free) ctx->mem.free(ctx, block);
}

int pdw_context_valid(const PdwContext* ctx) {
  return ctx && ctx->magic == PDW_MAGIC;
}

PdwErrorObserver pdw_error_observer = NULL;

PdwErrorTextObserver pdw_error_text_observer = NULL;

namespace {

// Formats the report for the text observer: into a buffer of its own, and
// into growing text only when it does not fit there (the buffer's part
// when the text cannot be had).
void observe_text(PdwContext* ctx, int code, const char* format, va_list args) {
  char buffer[1024];
  va_list again;
  va_copy(again, args);
  size_t length = pdw_vformat(ctx, buffer, sizeof buffer, format, args);
  PdwText text;
  pdw_text_init(&text);
  const char* shown = buffer;
  if (length >= sizeof buffer && pdw_text_vprintf(ctx, &text, format, again) && text.data)
    shown = text.data;
  va_end(again);
  pdw_error_text_observer(ctx, code, shown);
  pdw_text_free(ctx, &text);
}

}  // namespace

// A report of code 1 covers the refusals before it, those of its own
// formatting too: it is marked once the text is made.
void pdw_signal_error_v(PdwContext* ctx, int code, const char* format, va_list args) {
  if (pdw_error_observer) pdw_error_observer(ctx, code, format);
  if (pdw_error_text_observer && pdw_context_valid(ctx) && format)
    observe_text(ctx, code, format, args);
  if (code == PDW_ERR_RESOURCE && pdw_context_valid(ctx))
    ctx->mem.refused_reported = ctx->mem.refused;
}

void pdw_signal_error(PdwContext* ctx, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  pdw_signal_error_v(ctx, code, format, args);
  va_end(args);
}

PdwContext* pdw_new(void) {
  return pdw_new_ex(NULL, NULL, NULL, NULL, NULL);
}

PdwContext* pdw_new_default(void) {
  return pdw_new();
}

namespace {

// The handler gets a record that holds only the magic number and the user
// value; deleting it from the handler does nothing.
void report_creation_failure(PdwErrorHandler error, void* user, const char* text) {
  PdwContext temp;
  memset(&temp, 0, sizeof temp);
  temp.magic = PDW_MAGIC;
  temp.mem.user = user;
  error(&temp, PDW_ERR_RESOURCE, text);
}

}  // namespace

// Creates a context. Without an allocate callback, or with one but without
// reallocate or free, all three memory callbacks take their defaults: a set
// with holes would be called through null pointers.
PdwContext* pdw_new_ex(PdwErrorHandler error, PdwAllocFn alloc, PdwReallocFn realloc_fn,
                       PdwFreeFn free_fn, void* user) {
  if (!error) error = empty_error_handler;
  if (!alloc || !realloc_fn || !free_fn) {
    alloc = pdw_default_alloc;
    realloc_fn = pdw_default_realloc;
    free_fn = pdw_default_free;
  }
  PdwContext* ctx = (PdwContext*)alloc(NULL, sizeof(PdwContext), " ");
  if (!ctx) {
    report_creation_failure(error, user, "cannot allocate the writer context");
    return NULL;
  }
  memset(ctx, 0, sizeof *ctx);
  ctx->magic = PDW_MAGIC;
  ctx->version = 14;
  ctx->mem.error = error;
  ctx->mem.alloc = alloc;
  ctx->mem.alloc_zeroed = pdw_alloc_zeroed;
  ctx->mem.realloc = realloc_fn;
  ctx->mem.free = free_fn;
  ctx->mem.user = user;
  ctx->out.flags = PDW_OUTPUT_FLUSH_AT_PAGE_END;
  ctx->out.folder = -1;
  ctx->real_precision = 4;
  ctx->deflate_level = 6;
  ctx->encryption.kind = PDW_ENCRYPTION_NONE;
  ctx->encryption.permissions = -4;
  ctx->scope.words[0] = PDW_SCOPE_OBJECT;
  ctx->scope.top = 0;
  if (!pdw_output_create(ctx)) {
    ctx->magic = 0;
    free_fn(ctx, ctx);
    report_creation_failure(error, user, "cannot allocate the output record");
    return NULL;
  }
  pdw_reset_encodings(ctx);
  return ctx;
}

void pdw_delete(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || !ctx->mem.error) return;
  int32_t scope = pdw_current_scope(ctx);
  if (!(scope & PDW_SCOPE_OBJECT)) pdw_signal_error(ctx, 0, "pdw_delete: document still open");
  if (pdw_output_pending(ctx)) pdw_signal_error(ctx, PDW_ERR_STATE, "in-memory output not read");
  if (scope != PDW_SCOPE_OBJECT) pdw_free_document(ctx);
  pdw_output_free(ctx);
  pdw_free_encodings(ctx);
  pdw_free(ctx, ctx->page_defaults.encoding);
  pdw_free_resources(ctx);
  pdw_clear_encryption(ctx);
  pdw_release_held_file(ctx);
  ctx->magic = 0;
  ctx->mem.free(ctx, ctx);
}

void pdw_release(PdwContext* ctx) {
  pdw_delete(ctx);
}

int32_t pdw_current_scope(const PdwContext* ctx) {
  return ctx->scope.words[ctx->scope.top];
}

void pdw_set_scope(PdwContext* ctx, int32_t scope) {
  ctx->scope.words[ctx->scope.top] = scope;
}

int pdw_push_scope(PdwContext* ctx, int32_t scope) {
  if (ctx->scope.top >= 3) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "scope stack full");
    return 0;
  }
  ctx->scope.words[++ctx->scope.top] = scope;
  return 1;
}

int pdw_pop_scope(PdwContext* ctx) {
  if (ctx->scope.top <= 0) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "scope stack empty");
    return 0;
  }
  ctx->scope.top--;
  return 1;
}

int pdw_scope_check(PdwContext* ctx, int32_t mask, const char* entry) {
  if (pdw_current_scope(ctx) & mask) return 1;
  pdw_signal_error(ctx, 0, "%s: wrong scope", entry);
  return 0;
}

size_t pdw_stdio_write(PdwContext* ctx, const void* bytes, size_t length) {
  if (!ctx->out.stream) return 0;
  return fwrite(bytes, 1, length, ctx->out.stream);
}

size_t pdw_stdio_read(PdwContext* ctx, void* buffer, size_t length) {
  if (!ctx->out.stream) return 0;
  return fread(buffer, 1, length, ctx->out.stream);
}

int pdw_stdio_seek(PdwContext* ctx, long offset, int origin) {
  if (!ctx->out.stream) return 0;
  int whence = origin == PDW_SEEK_END ? SEEK_END : origin == PDW_SEEK_CURRENT ? SEEK_CUR : SEEK_SET;
  return fseek(ctx->out.stream, offset, whence) == 0 ? 1 : 0;
}

long pdw_stdio_tell(PdwContext* ctx) {
  if (!ctx->out.stream) return 0;
  long at = ftell(ctx->out.stream);
  return at < 0 ? 0 : at;
}

// The program's one case-insensitive comparison (platform/text_case.h).
int pdw_strnicmp(const char* a, const char* b, size_t n) {
  return compare_ignoring_case(a, b, n);
}

int pdw_strcmpi(const char* a, const char* b) {
  return compare_ignoring_case(a, b);
}

// Writes value in radix (2 to 36) at out; negative only in radix 10.
char* pdw_ltoa(long value, char* out, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  char digits[72];
  int n = 0;
  int negative = radix == 10 && value < 0;
  unsigned long magnitude = negative ? 0UL - (unsigned long)value : (unsigned long)value;
  do {
    int d = (int)(magnitude % (unsigned long)radix);
    digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= (unsigned long)radix;
  } while (magnitude);
  char* p = out;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return out;
}

void pdw_raise_version(PdwContext* ctx, int32_t version) {
  if (!pdw_context_valid(ctx) || version <= ctx->version) return;
  ctx->version = version;
  // An output that cannot seek back to its header has it up to date only
  // while it is still in the buffer.
  pdw_refresh_header(ctx);
}

void pdw_set_version(PdwContext* ctx, int32_t version) {
  if (pdw_context_valid(ctx)) ctx->version = version;
}

void pdw_set_write_callback(PdwContext* ctx, PdwWriteFn write) {
  if (pdw_context_valid(ctx)) ctx->io.write = write;
}

void pdw_set_read_callback(PdwContext* ctx, PdwReadFn read) {
  if (pdw_context_valid(ctx)) ctx->io.read = read;
}

void pdw_set_seek_callback(PdwContext* ctx, PdwSeekFn seek) {
  if (pdw_context_valid(ctx)) ctx->io.seek = seek;
}
