// The cross-reference sections and trailers of incremental updates: the
// appended update of a raw file, and the pieces of a parsed document's
// update (catalog with a new page tree, section and trailer).
#include <stdio.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The objects of the existing file written again, in the order first
// marked. Numbers written elsewhere in the section (skip, the information
// object), numbers of new objects and objects never given a new offset are
// left out: each number appears once, and an unwritten object keeps its
// entry of the earlier section.
void write_changed_entries(PdwContext* ctx, int32_t skip_a, int32_t skip_b) {
  const PdwAppendLists* append = &ctx->append;
  const PdwExistingFile* existing = &ctx->existing;
  for (int32_t i = 0; i < append->changed_capacity && append->changed; i++) {
    int32_t number = append->changed[i];
    if (number == -1) break;
    if (number <= 0 || number == skip_a || number == skip_b || number > existing->base) continue;
    if (number >= existing->old_capacity || !existing->old_offsets) continue;
    int64_t offset = existing->old_offsets[number];
    if (offset <= 0) continue;
    pdw_write_single_entry(ctx, number, offset, pdw_old_generation(ctx, number));
  }
}

// The new objects, numbered base + 1 on.
void write_new_entries(PdwContext* ctx) {
  const PdwObjectTable* objects = &ctx->objects;
  pdw_printf(ctx, "%d %d\r", ctx->existing.base + 1, objects->count);
  for (int32_t i = 1; i <= objects->count && pdw_output_ok(ctx); i++) {
    int64_t offset = objects->offsets[i];
    if (offset > 0)
      pdw_write_xref_entry(ctx, offset, objects->generations[i], 'n');
    else
      pdw_write_xref_entry(ctx, 0, 0, 'f');
  }
}

// Size, information, root and previous-section entries of an update's
// trailer, and the /Encrypt reference of an encrypted file: without it the
// file could not be read any more.
void write_update_trailer_entries(PdwContext* ctx) {
  const PdwExistingFile* existing = &ctx->existing;
  pdw_write_string(ctx, "trailer <<");
  pdw_printf(ctx, "/Size %d ", ctx->objects.count + existing->base + 1);
  int32_t info = pdw_info_object_number(ctx);
  if (info) pdw_printf(ctx, "/Info %d %d R ", info, pdw_info_object_generation(ctx));
  if (existing->catalog_number > 0) {
    pdw_printf(ctx, "/Root %d %d R ", existing->catalog_number,
               pdw_old_generation(ctx, existing->catalog_number));
  }
  if (existing->prev_xref > 0) {
    char prev[32];
    snprintf(prev, sizeof prev, "/Prev %lld ", (long long)existing->prev_xref);
    pdw_write_string(ctx, prev);
  }
  int32_t encrypt = ctx->encryption.encrypt_number;
  if (pdw_cipher_enabled(ctx) && encrypt > 0)
    pdw_printf(ctx, "/Encrypt %d %d R ", encrypt, pdw_old_generation(ctx, encrypt));
}

}  // namespace

int pdw_write_incremental_update(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  const PdwExistingFile* existing = &ctx->existing;
  pdw_concerns_write_at_end(ctx);

  int64_t info_offset = pdw_output_offset(ctx);
  pdw_write_info(ctx);
  int32_t info = pdw_info_object_number(ctx);

  pdw_write_char(ctx, '\r');
  int64_t startxref = pdw_output_offset(ctx);
  pdw_write_xref_head(ctx, 1);
  if (info) pdw_write_single_entry(ctx, info, info_offset, pdw_info_object_generation(ctx));
  write_changed_entries(ctx, info, 0);
  write_new_entries(ctx);

  write_update_trailer_entries(ctx);
  char size[40];
  snprintf(size, sizeof size, "/Brindle %lld ", (long long)ctx->append.existing_size);
  pdw_write_string(ctx, size);

  // The file keeps its permanent identifier, when it has one; the second
  // element is new.
  unsigned char id[16];
  pdw_finish_file_id(ctx, startxref, id);
  const PdwIdElement made = {id, 16, 0};
  if (existing->id_first) {
    const PdwIdElement kept = {existing->id_first, existing->id_first_length,
                               existing->id_first_literal};
    pdw_write_id_array(ctx, kept, made, 0);
  } else {
    pdw_write_id_array(ctx, made, made, 0);
  }
  if (startxref > PDW_XREF_MAX_OFFSET) {
    pdw_output_fail(ctx, PDW_ERR_IO, "offset out of the cross-reference range");
    return 0;
  }
  pdw_write_file_tail(ctx, startxref, PDW_TAIL_UPDATE);
  return pdw_output_ok(ctx);
}

int pdw_write_catalog_with_pages(PdwContext* ctx, int32_t root) {
  if (!pdw_context_valid(ctx)) return 0;
  const PdwExistingFile* existing = &ctx->existing;
  const char* text = existing->catalog_text;
  if (!text) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "no catalog text to write");
    return 0;
  }
  const char* end = text + existing->catalog_length;
  PdwSyntaxEntry pages;
  if (pdw_syntax_dict_find(text, end, "/Pages", &pages)) {
    // The old value goes with the blanks after it, up to the next key or
    // the dictionary's end.
    const char* key_end = pages.key + pages.key_length;
    pdw_write_bytes(ctx, text, (size_t)(key_end - text));
    pdw_printf(ctx, " %d 0 R ", root);
    const char* rest = pdw_syntax_skip_blanks(pages.value_end, end);
    pdw_write_bytes(ctx, rest, (size_t)(end - rest));
    return pdw_output_ok(ctx);
  }
  // No page-tree entry: put one right after the dictionary's opening.
  const char* open = pdw_syntax_dict_open(text, end);
  if (!open) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "catalog text without a dictionary");
    return 0;
  }
  pdw_write_bytes(ctx, text, (size_t)(open - text));
  pdw_printf(ctx, "/Pages %d 0 R ", root);
  pdw_write_bytes(ctx, open, (size_t)(end - open));
  return pdw_output_ok(ctx);
}

int pdw_write_update_xref_trailer(PdwContext* ctx, int64_t info_offset, int64_t catalog_offset) {
  if (!pdw_context_valid(ctx)) return 0;
  const PdwExistingFile* existing = &ctx->existing;
  int64_t startxref = pdw_output_offset(ctx);
  pdw_write_xref_head(ctx, 1);
  int32_t info = pdw_info_object_number(ctx);
  if (info && info_offset > 0)
    pdw_write_single_entry(ctx, info, info_offset, pdw_info_object_generation(ctx));
  int32_t catalog = 0;
  if (catalog_offset > 0 && existing->catalog_number > 0) {
    catalog = existing->catalog_number;
    pdw_write_single_entry(ctx, catalog, catalog_offset, pdw_old_generation(ctx, catalog));
  }
  write_changed_entries(ctx, info, catalog);
  write_new_entries(ctx);

  write_update_trailer_entries(ctx);
  // The identifier of the file, copied byte for byte; else the one the
  // encryption keys were made with; else a new one.
  unsigned char id[16];
  PdwIdElement first = {id, 16, 0};
  PdwIdElement second = first;
  if (existing->id_first) {
    first.bytes = existing->id_first;
    first.length = existing->id_first_length;
    second = first;
    if (existing->id_second) {
      second.bytes = existing->id_second;
      second.length = existing->id_second_length;
    }
  } else if (pdw_cipher_enabled(ctx)) {
    first.bytes = ctx->encryption.id_first;
    second.bytes = ctx->encryption.id_second;
  } else {
    pdw_finish_file_id(ctx, startxref, id);
  }
  pdw_write_id_array(ctx, first, second, 1);
  pdw_write_file_tail(ctx, startxref, PDW_TAIL_UPDATE);
  return pdw_output_ok(ctx);
}
