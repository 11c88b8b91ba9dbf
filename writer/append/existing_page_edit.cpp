// Editing a page of the existing file: the page's box and rotation become
// the page geometry, its old content is wrapped between a save stream and a
// restore stream, and new content streams go before the old content (layer
// flag 1) or after it (layer flag 0). At the end the page object is written
// again under its own number with the new content array and the resources
// that the new content uses merged into its own (an indirect resource
// dictionary is written again as a new version of its object).
#include <math.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Bytes of the update held in the output buffer before a page end hands
// them to the file.
#define PDW_EDIT_FLUSH_SIZE ((int64_t)1 << 18)

namespace {

// The page's geometry from its text: the crop box when it has one, else the
// media box, else a US letter page; the rotation as 0, 90, 180 or 270.
void existing_page_geometry(const char* text, double box[4], int32_t* rotation) {
  double media[4] = {0, 0, 612, 792};
  double crop[4];
  PdwSyntaxEntry entry;
  double found[4];
  if (pdw_dict_get(text, "/MediaBox", &entry) && pdw_scan_reals(entry.value, found, 4) == 4)
    memcpy(media, found, sizeof media);
  memcpy(box, media, sizeof media);
  if (pdw_dict_get(text, "/CropBox", &entry) && pdw_scan_reals(entry.value, crop, 4) == 4)
    memcpy(box, crop, sizeof crop);
  // Corners may come in any order.
  for (int k = 0; k < 2; k++) {
    if (box[k] > box[k + 2]) {
      double t = box[k];
      box[k] = box[k + 2];
      box[k + 2] = t;
    }
  }
  if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1) || box[2] - box[0] > 1e6 ||
      box[3] - box[1] > 1e6 || fabs(box[0]) > 1e6 || fabs(box[1]) > 1e6) {
    box[0] = box[1] = 0;
    box[2] = 612;
    box[3] = 792;
  }
  int64_t rotate = 0;
  *rotation = 0;
  if (pdw_dict_integer(text, "/Rotate", &rotate) && rotate % 90 == 0)
    *rotation = (int32_t)(((rotate % 360) + 360) % 360);
}

}  // namespace

int pdw_begin_existing_page(PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT, "pdw_begin_existing_page")) return 0;
  PdwRawAppend* raw = &ctx->raw;
  if (ctx->writing_mode != PDW_WRITING_APPENDED_UPDATE || index < 0 || index >= raw->page_count) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no existing page %d", index);
    return 0;
  }
  double box[4];
  int32_t rotation = 0;
  existing_page_geometry(raw->pages[index].text, box, &rotation);
  if (!pdw_append_page(ctx, -2)) return 0;

  // Every edited page lists the same save and restore streams.
  if (!pdw_prepare_page_edit(ctx, box, rotation, raw->wrapper_streams)) return 0;
  PdwPageState* page = &ctx->page;
  raw->editing = index;
  pdw_begin_content_stream(ctx);
  if (page->content_count != 3) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot open the content streams of page %d", index);
    raw->editing = -1;
    page->editing_existing = 0;
    return 0;
  }
  return 1;
}

void pdw_existing_stream_opened(PdwContext* ctx) {
  PdwRawAppend* raw = &ctx->raw;
  raw->stream_wrapped = 0;
  raw->stream_opening = -1;
  if (!ctx->page.editing_existing || ctx->levels.level != 0) return;
  pdw_write_string(ctx, "q\n");
  raw->stream_wrapped = 1;
  if (ctx->out.output) raw->stream_opening = ctx->out.output->body_bytes;
  PdwTextSettings kept = ctx->text;
  pdw_reset_graphics_state(ctx);
  pdw_reset_color_state(ctx);
  pdw_reset_text_state(ctx);
  ctx->text.underline = kept.underline;
  ctx->text.overline = kept.overline;
  ctx->text.strikeout = kept.strikeout;
}

namespace {

// Takes the open content stream back when nothing was drawn in it after
// its own save (the stream that follows the last stamp of a page) and its
// number is the last one given: its bytes leave the buffer and the number
// is given back. Result 1 when it was taken back.
int drop_unused_stream(PdwContext* ctx) {
  PdwRawAppend* raw = &ctx->raw;
  PdwPageState* page = &ctx->page;
  PdwOutput* out = ctx->out.output;
  if (!raw->stream_wrapped || page->content_state != PDW_CONTENT_STREAM || !out ||
      !out->body_open || out->body_bytes != raw->stream_opening || page->content_count < 1)
    return 0;
  int32_t number = page->content_numbers[page->content_count - 1];
  int64_t start = out->object_start;
  if (number != ctx->objects.count || start < out->flushed) return 0;
  // The body ends as any other (its stages done), then leaves the buffer.
  if (!pdw_end_stream_data(ctx) || !pdw_output_take_back(ctx, start)) {
    pdw_output_fail(ctx, PDW_ERR_STATE, "cannot take back an unused content stream");
    return 0;
  }
  ctx->objects.offsets[number] = -1;
  ctx->objects.count--;
  page->content_count--;
  page->content_state = PDW_CONTENT_NONE;
  raw->stream_wrapped = 0;
  return 1;
}

}  // namespace

void pdw_existing_stream_closing(PdwContext* ctx) {
  if (!ctx->raw.stream_wrapped) return;
  ctx->raw.stream_wrapped = 0;
  pdw_write_string(ctx, "Q\n");
}

void pdw_set_content_layer(PdwContext* ctx, int32_t first, int32_t last, int32_t layer) {
  if (!pdw_context_valid(ctx)) return;
  PdwPageState* page = &ctx->page;
  if (first < 0) first = 0;
  for (int32_t i = first; i <= last && i < page->content_count; i++)
    page->content_flags[i] = layer ? 1 : 0;
}

namespace {

// " n 0 R" for each of the page's streams whose layer flag is (beneath 1)
// or is not (beneath 0) set.
void append_layer_references(PdwContext* ctx, PdwText* out, int beneath) {
  const PdwPageState* page = &ctx->page;
  for (int32_t i = 0; i < page->content_count; i++) {
    if ((page->content_flags[i] != 0) != (beneath != 0)) continue;
    pdw_text_printf(ctx, out, " %d 0 R", page->content_numbers[i] + ctx->existing.base);
  }
}

// 1 when number can name an object of the file or of this update: not 0,
// and below the file's /Size or among the numbers this update gave.
int object_number_possible(const PdwContext* ctx, int32_t number) {
  return number >= 1 && (int64_t)number <= (int64_t)ctx->existing.base + ctx->objects.count;
}

// Appends the elements of an array from p to end (without its brackets) as
// they are, leaving out the references that cannot name an object.
int append_content_elements(PdwContext* ctx, const char* p, const char* end, PdwText* out) {
  const char* kept = p;
  const char* start = NULL;
  int kind = 0;
  for (const char* after; p < end && (after = pdw_syntax_value(p, end, &start, &kind)) != NULL;
       p = after) {
    int32_t number = 0;
    if (kind == PDW_SYNTAX_REFERENCE && pdw_syntax_reference(start, after, &number, NULL, NULL) &&
        !object_number_possible(ctx, number)) {
      if (!pdw_text_append(ctx, out, kept, (size_t)(start - kept))) return 0;
      kept = after;
    }
  }
  return pdw_text_append(ctx, out, kept, (size_t)(end - kept));
}

// The old content as the elements of an array (without brackets): the
// elements of an inline array or of an array object the page refers to, or
// the one stream reference; references that cannot name an object (such as
// object 0) are left out.
int old_content_elements(PdwContext* ctx, PdwRawFile* file, const char* value, const char* end,
                         PdwText* out) {
  int32_t number = 0, generation = 0;
  if (pdw_syntax_reference(value, end, &number, &generation, NULL)) {
    if (!object_number_possible(ctx, number)) return 1;
    if (pdw_raw_object_kind(file, number) == '[') {
      PdwText array;
      pdw_text_init(&array);
      int ok = pdw_read_raw_object_value(file, number, &array) && array.length >= 2 &&
               append_content_elements(ctx, array.data + 1, array.data + array.length - 1, out);
      pdw_text_free(ctx, &array);
      return ok;
    }
    return pdw_text_append(ctx, out, value, (size_t)(end - value));
  }
  if (*value == '[' && end - value >= 2)
    return append_content_elements(ctx, value + 1, end - 1, out);
  return 1;  // no usable content (null, or not an array)
}

// Replaces the page's /Contents by the array of its new and old streams, in
// drawing order: the streams beneath, the old content (inside the save and
// restore streams), the streams on top.
int edit_contents(PdwContext* ctx, PdwRawFile* file, PdwText* text) {
  PdwText contents;
  pdw_text_init(&contents);
  pdw_text_append_str(ctx, &contents, "[");
  append_layer_references(ctx, &contents, 1);
  PdwSyntaxEntry old;
  int has_old = pdw_dict_get(text->data, "/Contents", &old);
  int ok = 1;
  if (has_old) {
    pdw_text_append_str(ctx, &contents, " ");
    ok = old_content_elements(ctx, file, old.value, old.value_end, &contents);
  }
  append_layer_references(ctx, &contents, 0);
  pdw_text_append_str(ctx, &contents, " ]");
  ok = ok && !contents.failed;
  if (ok && has_old) {
    ok = pdw_dict_replace(ctx, text, "/Contents", contents.data, contents.length);
  } else if (ok) {
    PdwText entry;
    pdw_text_init(&entry);
    ok = pdw_dict_append_key(ctx, &entry, "/Contents", 1) &&
         pdw_text_append(ctx, &entry, contents.data, contents.length) &&
         pdw_text_append_str(ctx, &entry, " ") &&
         pdw_dict_insert(ctx, text, PDW_DICT_LAST, entry.data, entry.length);
    pdw_text_free(ctx, &entry);
  }
  pdw_text_free(ctx, &contents);
  return ok;
}

// Writes an object text of the existing file again as a new version under
// its number and generation. Result 1, or 0 when its entry cannot be made
// (the output has failed then).
int rewrite_object(PdwContext* ctx, const PdwText* text, int32_t number, int32_t generation) {
  if (!pdw_enter_old_object(ctx, number, pdw_output_offset(ctx), generation, PDW_OLD_ENTRY_REWRITE))
    return 0;
  pdw_write_bytes(ctx, text->data, text->length);
  pdw_write_char(ctx, ' ');
  return 1;
}

// The page's resources: inline ones (or a new dictionary for a page that
// has none) are merged into the page text; an indirect dictionary is read,
// merged and written again after the page when it changed.
int edit_resources(PdwContext* ctx, PdwRawFile* file, PdwText* text, int32_t* indirect) {
  *indirect = 0;
  PdwSyntaxEntry value;
  if (!pdw_dict_get(text->data, "/Resources", &value)) {
    static const char kEmpty[] = " /Resources << >> ";
    if (!pdw_dict_insert(ctx, text, PDW_DICT_LAST, kEmpty, sizeof kEmpty - 1) ||
        !pdw_dict_get(text->data, "/Resources", &value)) {
      return 0;
    }
  }
  if (value.kind == PDW_SYNTAX_REFERENCE)
    return pdw_syntax_reference(value.value, value.value_end, indirect, NULL, NULL);
  if (value.kind != PDW_SYNTAX_DICTIONARY) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "the page's /Resources is no dictionary");
    return 0;
  }
  (void)file;
  PdwText resources;
  pdw_text_init(&resources);
  int ok = pdw_text_append(ctx, &resources, value.value, (size_t)(value.value_end - value.value)) &&
           pdw_merge_drawn_resources(ctx, &resources) &&
           pdw_dict_replace(ctx, text, "/Resources", resources.data, resources.length);
  pdw_text_free(ctx, &resources);
  return ok;
}

// 1 when two texts differ in more than blanks (a merge that found nothing
// to add may still have added a blank).
int differ_beyond_blanks(const char* a, const char* b) {
  for (;;) {
    while (*a && pdw_syntax_is_white((unsigned char)*a)) a++;
    while (*b && pdw_syntax_is_white((unsigned char)*b)) b++;
    if (*a != *b) return 1;
    if (!*a) return 0;
    a++;
    b++;
  }
}

// The text of indirect resource dictionary number as it stands now: the
// kept text when the last edit used the same dictionary and its entry has
// not moved since, else read from the file.
int current_resources(PdwContext* ctx, PdwRawFile* file, int32_t number, PdwText* object,
                      int32_t* generation) {
  const PdwRawAppend* raw = &ctx->raw;
  const PdwExistingFile* ex = &ctx->existing;
  if (raw->resources_number == number && raw->resources_text.data && number < ex->old_capacity &&
      ex->old_offsets && ex->old_offsets[number] == raw->resources_offset) {
    *generation = pdw_old_generation(ctx, number);
    return pdw_text_append(ctx, object, raw->resources_text.data, raw->resources_text.length);
  }
  return pdw_read_raw_object(file, number, object, generation);
}

// An indirect resource dictionary: merged and written again when it
// changed; its text is kept for the next page that uses it.
int edit_indirect_resources(PdwContext* ctx, PdwRawFile* file, int32_t number) {
  PdwRawAppend* raw = &ctx->raw;
  PdwText object, before;
  pdw_text_init(&object);
  pdw_text_init(&before);
  int32_t generation = 0;
  int ok = current_resources(ctx, file, number, &object, &generation) &&
           pdw_text_append(ctx, &before, object.data, object.length);
  ok = ok && strstr(object.data, "<<") && pdw_merge_drawn_resources(ctx, &object);
  // The text kept is the one that stands in the file: the merged one when
  // it is written, else the one read (a merge may add blanks).
  PdwText* kept = &before;
  if (ok && differ_beyond_blanks(object.data, before.data)) {
    ok = rewrite_object(ctx, &object, number, generation);
    kept = &object;
  }
  pdw_text_free(ctx, &raw->resources_text);
  raw->resources_number = 0;
  if (ok && number < ctx->existing.old_capacity && ctx->existing.old_offsets) {
    raw->resources_number = number;
    raw->resources_offset = ctx->existing.old_offsets[number];
    raw->resources_text = *kept;
    pdw_text_init(kept);
  }
  pdw_text_free(ctx, &before);
  // An output that failed was reported then: a dictionary of the update
  // that never reached the file is no further fault. Nor is memory refused
  // (the page's end reports it).
  if (!ok && pdw_output_ok(ctx))
    pdw_raw_fault(file, PDW_ERR_FORMAT, "resource dictionary %d cannot be merged", number);
  pdw_text_free(ctx, &object);
  return ok;
}

}  // namespace

int pdw_end_existing_page(PdwContext* ctx, int32_t index) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE | PDW_SCOPE_PATH, "pdw_end_existing_page")) return 0;
  PdwRawAppend* raw = &ctx->raw;
  if (raw->editing != index || index < 0 || index >= raw->page_count) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "page %d is not open for editing", index);
    return 0;
  }
  while (ctx->scope.top > 0) pdw_pop_scope(ctx);
  pdw_concerns_end_page(ctx);
  if (!drop_unused_stream(ctx)) pdw_end_content_stream(ctx);
  ctx->page.editing_existing = 0;

  PdwExistingPage* page = &raw->pages[index];
  PdwText text;
  pdw_text_init(&text);
  PdwRawFile file;
  int32_t indirect = 0;
  // Objects that earlier edits wrote again are read from where they went
  // (the reader flushes the output when it reaches them).
  int ok = pdw_raw_open(ctx, &file);
  if (ok && pdw_output_offset(ctx) > file.size) file.size = pdw_output_offset(ctx);
  ok = ok && pdw_text_append(ctx, &text, page->text, page->length) &&
       edit_contents(ctx, &file, &text) && edit_resources(ctx, &file, &text, &indirect) &&
       pdw_merge_annots_raw(ctx, &text);
  if (ok) {
    ok = rewrite_object(ctx, &text, page->number, page->generation);
    if (ok && indirect) ok = edit_indirect_resources(ctx, &file, indirect);
    // The page keeps its new text for a later edit.
    pdw_free(ctx, page->text);
    page->text = text.data;
    page->length = text.length;
    pdw_text_init(&text);
  } else if (!pdw_raw_memory_refused(&file)) {
    pdw_output_fail(ctx, PDW_ERR_FORMAT, "cannot write the edited page");
  }
  // Memory refused anywhere in the edit leaves the page without a part of
  // its new text (its content, its resources), or its entry out of the
  // update.
  if (pdw_output_fail_refused(ctx, file.mark, "no memory for the edited page %d", index)) ok = 0;
  pdw_raw_close(&file);
  pdw_text_free(ctx, &text);

  // The page's links, numbered by the merge, follow the page.
  if (ok) pdw_write_annotations(ctx);
  pdw_free_page_annots(ctx);
  raw->editing = -1;
  pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
  // The update goes to the file in large pieces.
  const PdwOutput* out = ctx->out.output;
  if (out && pdw_output_offset(ctx) - out->flushed >= PDW_EDIT_FLUSH_SIZE) pdw_output_flush(ctx);
  return ok;
}
