// The update of a document that the program parsed: begun from the facts
// the program read from the file, finished with the fonts and colour spaces
// the edits used, a page tree over every page, the information object, the
// catalog, the cross-reference section and the trailer, appended after the
// file's old end.
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The old cross-reference entries, recorded without marking them changed.
void record_old_entries(PdwContext* ctx, const PdwParsedFile* file) {
  if (!file->entry) return;
  for (int32_t number = 0; number <= file->last_number; number++) {
    int64_t offset = 0;
    int32_t generation = 0;
    if (file->entry(file->user, number, &offset, &generation))
      pdw_set_old_object_entry(ctx, number, offset, generation, PDW_OLD_ENTRY_RECORD);
  }
}

// The identifier elements: kept for the trailer, and the elements that the
// encryption keys are made with.
void take_file_id(PdwContext* ctx, const PdwParsedFile* file) {
  if (!file->id_first) return;
  pdw_set_existing_id(ctx, file->id_first, file->id_first_length, file->id_first_literal,
                      file->id_second, file->id_second_length);
  pdw_set_encryption_id(ctx, 0, file->id_first, file->id_first_length);
  if (file->id_second) pdw_set_encryption_id(ctx, 1, file->id_second, file->id_second_length);
}

// The catalog's text, taken over as it is given.
void take_catalog_text(PdwContext* ctx, const PdwParsedFile* file) {
  if (!file->catalog_text) return;
  size_t length = 0;
  char* text = file->catalog_text(ctx, file->user, &length);
  if (!text) return;
  PdwExistingFile* existing = &ctx->existing;
  pdw_free(ctx, existing->catalog_text);
  existing->catalog_text = text;
  existing->catalog_length = length;
}

// The page table, every page counted into its leaf.
void take_page_table(PdwContext* ctx, const PdwParsedFile* file) {
  if (!file->page_number) return;
  for (int32_t i = 1; i <= file->pages; i++) {
    if (!pdw_append_page(ctx, file->page_number(file->user, i) - file->last_number)) break;
    pdw_next_page_parent(ctx);
  }
}

}  // namespace

int pdw_begin_parsed_update(PdwContext* ctx, const PdwParsedFile* file) {
  if (!pdw_context_valid(ctx) || !file) return 0;
  uint32_t mark = pdw_memory_mark(ctx);
  // Everything is appended at the end of the parsed document's own stream.
  int begun = pdw_begin_update(ctx, file->stream, PDW_WRITING_PARSED_UPDATE);
  if (!begun) {
    pdw_reset_document(ctx);
    pdw_refuse_output(ctx);
    ctx->writing_mode = PDW_WRITING_PARSED_UPDATE;
  }
  pdw_set_output_name(ctx, file->file_name);
  record_old_entries(ctx, file);
  if (file->encryption_kind != PDW_ENCRYPTION_NONE)
    pdw_set_encryption(ctx, file->encryption_kind, file->encrypt_number, file->file_key,
                       file->file_key_length);
  pdw_set_update_trailer(ctx, file->last_number, file->prev_xref, file->catalog_number,
                         file->info_number, file->info_generation);
  take_file_id(ctx, file);
  take_catalog_text(ctx, file);
  if (file->page_count_known) pdw_set_existing_page_count(ctx, file->page_count);
  take_page_table(ctx, file);
  // Memory refused in any step leaves out an old entry, the identifier,
  // the catalog's text or a page: the update cannot be written as it
  // stands.
  if (begun) pdw_output_fail_refused(ctx, mark, "no memory for what the update keeps of its file");
  return begun;
}

int pdw_finish_parsed_update(PdwContext* ctx, const PdwParsedPages* pages) {
  if (!pdw_context_valid(ctx) || !pages) return 0;
  pdw_seek_output_end(ctx);
  PdwExistingFile* existing = &ctx->existing;
  pdw_concerns_write_at_end(ctx);
  // Without the catalog's text nothing could point at a new tree: the old
  // tree and the pages' parents then stay as they are.
  int32_t root = 0;
  if (ctx->pages.count > 0 && ctx->pages.numbers && existing->catalog_text) {
    existing->parsed_pages = pages;
    root =
        pdw_write_page_tree(ctx, -1, ctx->leaves.numbers, ctx->pages.numbers + 1, ctx->pages.count);
    existing->parsed_pages = NULL;
  }
  int64_t info_offset = pdw_output_offset(ctx);
  pdw_write_info_update(ctx);
  int64_t catalog_offset = 0;
  if (root > 0) {
    catalog_offset = pdw_output_offset(ctx);
    pdw_write_catalog_with_pages(ctx, root + existing->base);
  }
  pdw_write_char(ctx, '\r');
  pdw_write_update_xref_trailer(ctx, info_offset, catalog_offset);
  return pdw_output_ok(ctx);
}

void pdw_point_pages_at_leaf(PdwContext* ctx, int32_t leaf, const int32_t* pages, int32_t count) {
  const PdwParsedPages* parsed = ctx->existing.parsed_pages;
  int32_t base = ctx->existing.base;
  for (int32_t i = 0; i < count; i++) {
    int32_t number = pages[i] + base;
    if (pages[i] > 0) {
      pdw_replace_parent_reference(ctx, pages[i], leaf);
    } else if (number > 0 && !pdw_object_changed(ctx, number)) {
      // An edited page was written already, pointing at its new leaf.
      parsed->write_page_again(ctx, parsed->user, number, leaf + base);
    }
  }
}

int pdw_replace_parent_reference(PdwContext* ctx, int32_t page, int32_t parent) {
  int32_t base = ctx->existing.base;
  int32_t number = page + base;
  size_t length = 0;
  const char* text = pdw_kept_object_text(ctx, number, &length);
  if (!text) return 1;
  const char* end = text + length;
  // The page writer gives every page a /Parent reference for this number.
  PdwSyntaxEntry field;
  int found = pdw_syntax_dict_find(text, end, "/Parent", &field);
  pdw_mark_object_offset(ctx, page);
  int64_t offset = pdw_output_offset(ctx);
  if (found) {
    pdw_write_bytes(ctx, text, (size_t)(field.value - text));
    pdw_printf(ctx, "%d 0 R", parent + base);
    pdw_write_bytes(ctx, field.value_end, (size_t)(end - field.value_end));
  } else {
    pdw_write_bytes(ctx, text, length);
  }
  return pdw_enter_old_object(ctx, number, offset, 0, PDW_OLD_ENTRY_RECORD);
}
