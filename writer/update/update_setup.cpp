// Starting an update of an existing file and taking over what its trailer
// said: the callers are the raw-file opener and the parsed-document bridge,
// which fill the old-object table entry by entry.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Writes at the end of the file whatever reads moved the position to: an
// update only ever appends, and only to the file it was made for.
size_t append_write(PdwContext* ctx, const void* bytes, size_t length) {
  // Result is the count of bytes written; 0 when there is no stream, the held file changed, or the
  // seek fails.
  FILE* stream = ctx->out.stream;
  if (!stream) return 0;
  // A file that another program changed is reported as such, and the
  // output stops without a report of its own: nothing was written.
  if (!pdw_held_file_unchanged(ctx)) {
    pdw_output_fail(ctx, PDW_ERR_STATE, NULL);
    return 0;
  }
  // Reads through the installed seek and read callbacks can leave the position anywhere, so each
  // write seeks to the end first.
  if (fseek(stream, 0, SEEK_END) != 0) return 0;
  if (ctx->raw.before_write) ctx->raw.before_write(ctx);
  size_t written = fwrite(bytes, 1, length, stream);
  if (ctx->raw.after_write) ctx->raw.after_write(ctx);
  // The count actually written is recorded, not the requested length, so a short write is noted as
  // what reached the file.
  if (!pdw_note_held_file_written(ctx, bytes, written)) {
    pdw_output_fail(ctx, PDW_ERR_STATE, NULL);
    return 0;
  }
  return written;
}

}  // namespace

int pdw_begin_update(PdwContext* ctx, FILE* stream, int32_t mode) {
  if (!pdw_context_valid(ctx) || !stream) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_OBJECT, "pdw_begin_update");
  // A document still open is freed before the reset, so the update starts from an empty document.
  if (pdw_current_scope(ctx) != PDW_SCOPE_OBJECT) pdw_free_document(ctx);
  if (!pdw_reset_document(ctx)) {
    pdw_free_document(ctx);
    // Each failure path frees the document and returns the context to object scope, so the caller
    // can begin again.
    pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
    return 0;
  }
  ctx->writing_mode = mode;
  ctx->out.stream = stream;
  // The stream stays the caller's; freeing the document does not close it.
  ctx->out.owns_stream = 0;
  ctx->io.write = append_write;
  ctx->io.read = pdw_stdio_read;
  ctx->io.seek = pdw_stdio_seek;
  ctx->io.tell = pdw_stdio_tell;
  // Everything is appended: offsets continue at the end of the file.
  if (fseek(stream, 0, SEEK_END) != 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot seek to the end of the file");
    pdw_free_document(ctx);
    pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
    return 0;
  }
  long size = ftell(stream);
  if (size < 0) {
    pdw_signal_error(ctx, PDW_ERR_IO, "cannot tell the size of the file");
    pdw_free_document(ctx);
    pdw_set_scope(ctx, PDW_SCOPE_OBJECT);
    return 0;
  }
  // Offsets continue from the file's size, and the same size is kept in existing_size as the
  // file's length before this update.
  pdw_output_continue_at(ctx, size);
  ctx->append.existing_size = size;
  return 1;
}

void pdw_set_update_trailer(PdwContext* ctx, int32_t base, int64_t prev_xref,
                            int32_t catalog_number, int32_t info_number, int32_t info_generation) {
  if (!pdw_context_valid(ctx)) return;
  // Values of 0 or less are stored as 0, meaning none; the info generation is kept only with a
  // positive info number, so number 0 with generation 3 gives generation 0.
  ctx->existing.base = base > 0 ? base : 0;
  ctx->existing.prev_xref = prev_xref > 0 ? prev_xref : 0;
  ctx->existing.catalog_number = catalog_number > 0 ? catalog_number : 0;
  ctx->existing.info_number = info_number > 0 ? info_number : 0;
  ctx->existing.info_generation = info_number > 0 && info_generation > 0 ? info_generation : 0;
}

namespace {

int copy_bytes(PdwContext* ctx, const void* bytes, size_t length, unsigned char** out) {
  *out = (unsigned char*)pdw_alloc(ctx, length + 1);
  if (!*out) return 0;
  if (length) memcpy(*out, bytes, length);
  (*out)[length] = 0;
  return 1;
}

}  // namespace

int pdw_set_existing_id(PdwContext* ctx, const void* first, size_t first_length, int first_literal,
                        const void* second, size_t second_length) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwExistingFile* existing = &ctx->existing;
  pdw_free(ctx, existing->id_first);
  pdw_free(ctx, existing->id_second);
  existing->id_first = existing->id_second = NULL;
  existing->id_first_length = existing->id_second_length = 0;
  existing->id_first_literal = 0;
  // A null or empty first element leaves no identifier, and the second is then ignored.
  if (!first || first_length == 0) return 1;
  if (!copy_bytes(ctx, first, first_length, &existing->id_first)) return 0;
  existing->id_first_length = first_length;
  existing->id_first_literal = first_literal ? 1 : 0;
  if (second && second_length > 0) {
    // When this copy fails, the first element stays stored and the result is 0.
    if (!copy_bytes(ctx, second, second_length, &existing->id_second)) return 0;
    existing->id_second_length = second_length;
  }
  return 1;
}

int pdw_set_existing_catalog_text(PdwContext* ctx, const char* text, size_t length) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwExistingFile* existing = &ctx->existing;
  pdw_free(ctx, existing->catalog_text);
  existing->catalog_text = NULL;
  existing->catalog_length = 0;
  // A null text only clears; an empty non-null text is stored as an empty string.
  if (!text) return 1;
  unsigned char* copy;
  if (!copy_bytes(ctx, text, length, &copy)) return 0;
  existing->catalog_text = (char*)copy;
  existing->catalog_length = length;
  return 1;
}

void pdw_free_existing_file(PdwContext* ctx) {
  PdwExistingFile* existing = &ctx->existing;
  pdw_free(ctx, existing->catalog_text);
  pdw_free(ctx, existing->pages_node_text);
  pdw_free(ctx, existing->id_first);
  pdw_free(ctx, existing->id_second);
  // Nulling the pointers keeps a later set call from freeing these buffers again.
  existing->catalog_text = existing->pages_node_text = NULL;
  existing->id_first = existing->id_second = NULL;
  existing->catalog_length = existing->id_first_length = existing->id_second_length = 0;
}

int32_t pdw_object_base(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->existing.base : 0;
}

void pdw_set_existing_page_count(PdwContext* ctx, int32_t count) {
  if (pdw_context_valid(ctx)) ctx->existing.page_count = count;
}

void pdw_set_update_changed(PdwContext* ctx, int changed) {
  // Any nonzero value is stored as 1.
  if (pdw_context_valid(ctx)) ctx->doc_layer.update_changed = changed ? 1 : 0;
}

int pdw_update_changed(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->doc_layer.update_changed : 0;
}
