// Pages and their content streams. A page's content streams and resources
// object are written while the page is open; its page object is kept in
// memory and written at the document end, with the page tree.
#include <math.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Room for one more entry in the open page's content list (grown when
// full). Result 1, or 0 with the failure reported.
int content_list_room(PdwContext* ctx) {
  PdwPageState* page = &ctx->page;
  if (!page->content_numbers) return 0;
  if (page->content_count < page->content_capacity) return 1;
  if (!pdw_grow_i32_array(ctx, &page->content_numbers, page->content_capacity, 0) ||
      !pdw_grow_i32_array(ctx, &page->content_flags, page->content_capacity, 0)) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the content list");
    return 0;
  }
  page->content_capacity *= 2;
  return 1;
}

// Lists stream number (without the base) as the next content stream of the
// open page. Result 1, or 0 when the list cannot grow.
int list_content_stream(PdwContext* ctx, int32_t number) {
  PdwPageState* page = &ctx->page;
  if (!content_list_room(ctx)) return 0;
  page->content_numbers[page->content_count] = number;
  page->content_flags[page->content_count] = 0;
  page->content_count++;
  return 1;
}

}  // namespace

// Opens a content stream of the open page (nothing when one is open).
// Result the number of content streams of the page. A stream that cannot
// be opened (reported) fails the output: what the page draws next would
// land outside any object.
int pdw_begin_content_stream(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwPageState* page = &ctx->page;
  if (page->content_state != PDW_CONTENT_NONE) return page->content_count;
  if (!page->content_numbers) return 0;
  int32_t number = content_list_room(ctx) ? pdw_new_object_number(ctx) : 0;
  if (!number) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, NULL);
    return page->content_count;
  }
  list_content_stream(ctx, number);
  page->content_state = PDW_CONTENT_STREAM;
  // The dictionary, with the length, is written when the stream ends.
  page->content_deflated = ctx->deflate_level != 0;
  pdw_begin_stream_object(ctx, number, 1);
  pdw_existing_stream_opened(ctx);
  return page->content_count;
}

// Closes the open content stream: its dictionary, with its length, goes in
// front of its body.
void pdw_end_content_stream(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwPageState* page = &ctx->page;
  if (page->content_state == PDW_CONTENT_NONE) return;
  pdw_end_text_object(ctx);
  pdw_existing_stream_closing(ctx);
  page->content_state = PDW_CONTENT_NONE;
  static const char kFilter[] = "/Filter/FlateDecode";
  int32_t number = page->content_numbers[page->content_count - 1];
  if (page->content_deflated)
    pdw_end_stream_object(ctx, number, kFilter, sizeof kFilter - 1);
  else
    pdw_end_stream_object(ctx, number, "", 0);
}

int32_t pdw_page_points(double value) {
  if (value != value) return 0;
  if (value >= PDW_PAGE_POINTS_LIMIT) return PDW_PAGE_POINTS_LIMIT;
  if (value <= -PDW_PAGE_POINTS_LIMIT) return -PDW_PAGE_POINTS_LIMIT;
  return (int32_t)value;
}

namespace {

// Checks a new page's size: one that is not a finite number above 0 is
// reported and refused (result 0); one outside the limits of the
// document's version is reported and kept (result 1).
int check_page_size(PdwContext* ctx, float width, float height) {
  if (!(width > 0) || !(height > 0) || !isfinite(width) || !isfinite(height)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "page size not a finite number above 0");
    return 0;
  }
  if (ctx->version >= 13) {
    if (width < 3 || height < 3 || width > PDW_MAX_PAGE_SIZE || height > PDW_MAX_PAGE_SIZE)
      pdw_signal_error(ctx, PDW_ERR_LIMIT, "page size outside 3 to 14400");
  } else if (ctx->version == 12) {
    if (width < 72 || height < 72 || width > 3240 || height > 3240)
      pdw_signal_error(ctx, PDW_ERR_STATE, "page size outside the PDF 1.2 limits");
  }
  return 1;
}

// Adds a slot at the end of the page table (growing it). Result the new
// page count, or 0 when there is no table or it cannot grow.
int32_t add_page_slot(PdwContext* ctx) {
  PdwPageTable* pages = &ctx->pages;
  if (!pages->numbers) return 0;
  if (pages->count + 1 >= pages->capacity && !pdw_grow_page_table(ctx)) return 0;
  return ++pages->count;
}

}  // namespace

void pdw_begin_page(PdwContext* ctx, float width, float height, int32_t insert_position) {
  if (!pdw_context_valid(ctx)) return;
  // Outside a document, or with a page still open, a new page would lose
  // the open one or write into nothing: refused after the report.
  if (!pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT, "pdw_begin_page")) return;
  if (ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE) {
    // An appended update rewrites neither the catalog nor the page tree: a
    // page begun here would be lost.
    pdw_signal_error(ctx, PDW_ERR_STATE, "no new pages in an appended update");
    return;
  }
  if (!check_page_size(ctx, width, height)) return;

  // A position names a page of the document as it stands, pages inserted
  // before included, so that pages inserted one after the other keep their
  // order; beyond the last page the page is appended.
  int32_t insert = 0;
  if (ctx->existing.base > 0 && insert_position >= 1 && insert_position <= ctx->pages.count) {
    insert = insert_position;
  }
  // A page that cannot be counted (reported) would be left out of the
  // document: the output fails.
  if (!add_page_slot(ctx)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, NULL);
    return;
  }
  PdwPageTable* pages = &ctx->pages;
  if (pages->numbers[pages->count] == -1) {
    if (insert) {
      for (int32_t i = pages->count; i > insert; i--) pages->numbers[i] = pages->numbers[i - 1];
      pages->numbers[insert] = pdw_new_object_number(ctx);
    } else {
      pages->numbers[pages->count] = pdw_new_object_number(ctx);
    }
  }

  PdwPageState* page = &ctx->page;
  page->insert_position = insert;
  ctx->doc_layer.insert_position = insert;
  ctx->page_defaults.origin_x = 0;
  ctx->page_defaults.origin_y = 0;
  page->width = width;
  page->height = height;
  ctx->page_defaults.width_pt = pdw_page_points(width);
  ctx->page_defaults.height_pt = pdw_page_points(height);
  ctx->page_defaults.existing_rotation = ctx->written_page_rotation;
  page->content_count = 0;
  page->content_state = PDW_CONTENT_NONE;
  page->procset = 0;
  memset(page->boxes, 0, sizeof page->boxes);
  page->pages_begun++;
  pdw_set_scope(ctx, PDW_SCOPE_PAGE);
  pdw_concerns_begin_page(ctx);
  pdw_begin_content_stream(ctx);
}

int pdw_prepare_page_edit(PdwContext* ctx, const double box[4], int32_t rotation,
                          int32_t shared[2]) {
  PdwPageState* page = &ctx->page;
  page->width = (float)(box[2] - box[0]);
  page->height = (float)(box[3] - box[1]);
  page->insert_position = 0;
  page->content_count = 0;
  page->content_state = PDW_CONTENT_NONE;
  page->procset = 0;
  page->editing_existing = 0;
  memset(page->boxes, 0, sizeof page->boxes);
  page->pages_begun++;
  PdwPageDefaults* defaults = &ctx->page_defaults;
  defaults->origin_x = pdw_page_points(floor(box[0]));
  defaults->origin_y = pdw_page_points(floor(box[1]));
  defaults->width_pt = pdw_page_points(page->width);
  defaults->height_pt = pdw_page_points(page->height);
  defaults->existing_rotation = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  pdw_set_scope(ctx, PDW_SCOPE_PAGE);
  pdw_concerns_begin_page(ctx);

  // The save stream (before the old content) and the restore stream (after
  // it): whatever the old content leaves in the graphics state stays inside.
  if (shared && shared[0] > 0 && shared[1] > 0) {
    list_content_stream(ctx, shared[0]);
    list_content_stream(ctx, shared[1]);
  } else {
    pdw_begin_content_stream(ctx);
    pdw_save_state(ctx);
    pdw_end_content_stream(ctx);
    pdw_begin_content_stream(ctx);
    pdw_restore_state(ctx);
    pdw_end_content_stream(ctx);
    if (shared && page->content_count == 2) {
      shared[0] = page->content_numbers[0];
      shared[1] = page->content_numbers[1];
    }
  }
  if (page->content_count != 2) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot write the content streams of an edited page");
    return 0;
  }
  page->content_flags[0] = 1;
  page->editing_existing = 1;
  return 1;
}

int pdw_set_page_rotation(PdwContext* ctx, int32_t degrees) {
  if (!pdw_context_valid(ctx)) return 0;
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "rotation %d", degrees);
    return 0;
  }
  ctx->written_page_rotation = degrees;
  return 1;
}

int pdw_set_page_box(PdwContext* ctx, int which, float llx, float lly, float urx, float ury) {
  if (!pdw_context_valid(ctx)) return 0;
  if (which < PDW_BOX_CROP || which > PDW_BOX_ART) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "page box %d", which);
    return 0;
  }
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_set_page_box")) return 0;
  // The bleed, trim and art boxes are PDF 1.3's; the crop box needs no
  // version.
  static const char* const kBoxNames[4] = {"", "a BleedBox", "a TrimBox", "an ArtBox"};
  if (which != PDW_BOX_CROP && !pdw_need_version(ctx, PDW_PAGE_BOX_VERSION, kBoxNames[which]))
    return 0;
  float* box = ctx->page.boxes[which];
  box[0] = llx;
  box[1] = lly;
  box[2] = urx;
  box[3] = ury;
  return 1;
}

namespace {

// Builds the page object text of the open page.
int build_page_object(PdwContext* ctx, PdwText* text, int32_t number, int32_t parent) {
  static const char* kBoxFormats[4] = {"/CropBox [%f %f %f %f]", "/BleedBox [%f %f %f %f]",
                                       "/TrimBox [%f %f %f %f]", "/ArtBox [%f %f %f %f]"};
  PdwPageState* page = &ctx->page;
  int32_t base = ctx->existing.base;
  pdw_text_printf(ctx, text, "%d 0 obj <<", number + base);
  pdw_text_printf(ctx, text, "/Parent %d 0 R/MediaBox[0 0 %f %f]", parent + base,
                  (double)page->width, (double)page->height);
  for (int i = 0; i < 4; i++) {
    const float* box = page->boxes[i];
    if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) continue;
    if (!(box[2] > box[0]) || !(box[3] > box[1]))
      pdw_signal_error(ctx, PDW_ERR_RANGE, "page box corners out of order");
    pdw_text_printf(ctx, text, kBoxFormats[i], (double)box[0], (double)box[1], (double)box[2],
                    (double)box[3]);
  }
  pdw_text_append_str(ctx, text, "/Type/Page");
  int32_t rotation = ctx->written_page_rotation;
  if (rotation == 90 || rotation == 180 || rotation == 270)
    pdw_text_printf(ctx, text, "/Rotate %d ", rotation);
  pdw_append_page_effect_dict(ctx, text);
  if (page->content_count == 1) {
    pdw_text_printf(ctx, text, "/Contents %d 0 R", page->content_numbers[0] + base);
  } else {
    pdw_text_append_str(ctx, text, "/Contents[");
    for (int32_t i = 0; i < page->content_count; i++)
      pdw_text_printf(ctx, text, "%d 0 R ", page->content_numbers[i] + base);
    pdw_text_append_str(ctx, text, "]");
  }
  if (page->resources_number) {
    pdw_text_printf(ctx, text, "/Resources %d 0 R ", page->resources_number + base);
  } else {
    pdw_text_append_str(ctx, text, "/Resources<<");
    pdw_text_append(ctx, text, page->last_resources.data, page->last_resources.length);
    pdw_text_append_str(ctx, text, ">>");
  }
  int annots = pdw_append_annots_array(ctx, text);
  pdw_text_append_str(ctx, text, ">> endobj ");
  return annots && !text->failed;
}

}  // namespace

void pdw_set_procset(PdwContext* ctx, int32_t flags) {
  if (pdw_context_valid(ctx)) ctx->page.procset = flags;
}

// Nothing from PDF 1.4 on, where procedure sets are obsolete and readers
// ignore them.
void pdw_write_procset(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || ctx->version >= 14) return;
  int32_t flags = ctx->page.procset;
  pdw_write_string(ctx, "/ProcSet [/PDF");
  if (flags & PDW_PROCSET_IMAGE_B) pdw_write_string(ctx, "/ImageB");
  if (flags & PDW_PROCSET_IMAGE_C) pdw_write_string(ctx, "/ImageC");
  if (flags & PDW_PROCSET_IMAGE_I) pdw_write_string(ctx, "/ImageI");
  if (flags & PDW_PROCSET_TEXT) pdw_write_string(ctx, "/Text");
  pdw_write_string(ctx, "] ");
}

namespace {

// A stage that takes what is written into a text.
int capture_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length) {
  return pdw_text_append(ctx, (PdwText*)stage->state, bytes, length);
}

// Settles where the open page's resource dictionary, made by the concerns,
// goes: into the page object itself, unless it equals the last page's; then
// the pages share one object, written for the second of them (pages of one
// kind cost no dictionary each). Sets the page's resources number, 0 when
// the dictionary (page->last_resources) goes into the page object. Result
// 1, or 0 on failure.
int write_page_resources(PdwContext* ctx) {
  PdwPageState* page = &ctx->page;
  PdwOutput* out = ctx->out.output;
  PdwText dict;
  pdw_text_init(&dict);
  PdwStage capture = {capture_write, NULL, NULL, &dict, NULL};
  PdwStage* chain = out ? out->chain : NULL;
  if (out) out->chain = &capture;
  pdw_concerns_page_resources(ctx);
  if (out) out->chain = chain;
  if (dict.failed || !pdw_text_append(ctx, &dict, "", 0)) {
    pdw_text_free(ctx, &dict);
    return 0;
  }
  PdwText* last = &page->last_resources;
  if (last->data && dict.length == last->length &&
      memcmp(dict.data, last->data, dict.length) == 0) {
    pdw_text_free(ctx, &dict);
    if (!page->last_resources_number) {
      int32_t number = pdw_begin_object(ctx, 0);
      if (!number) return 0;
      pdw_write_string(ctx, " <<");
      pdw_write_bytes(ctx, last->data, last->length);
      pdw_write_string(ctx, ">> endobj ");
      page->last_resources_number = number;
    }
    page->resources_number = page->last_resources_number;
    return 1;
  }
  pdw_text_free(ctx, last);
  *last = dict;
  page->last_resources_number = 0;
  page->resources_number = 0;
  return 1;
}

}  // namespace

void pdw_end_page(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  // Without an open page the last page would be kept a second time.
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE | PDW_SCOPE_PATH, "pdw_end_page")) return;
  if (pdw_current_scope(ctx) == PDW_SCOPE_PATH) {
    while (ctx->scope.top > 0) pdw_pop_scope(ctx);
  }
  pdw_concerns_end_page(ctx);
  pdw_end_content_stream(ctx);
  if (!ctx->pages.numbers || ctx->pages.count <= 0) {
    pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
    return;
  }
  PdwPageState* page = &ctx->page;
  int32_t insert = page->insert_position;
  int32_t number = ctx->pages.numbers[insert ? insert : ctx->pages.count];
  int32_t parent = insert ? pdw_page_parent_of(ctx, insert) : pdw_next_page_parent(ctx);

  uint32_t mark = pdw_memory_mark(ctx);
  int resources = write_page_resources(ctx);
  PdwText text;
  pdw_text_init(&text);
  if (resources && build_page_object(ctx, &text, number, parent)) {
    if (!pdw_keep_object(ctx, number + ctx->existing.base, text.data, text.length) &&
        !pdw_output_fail_refused(ctx, mark, "cannot keep the page object"))
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot keep the page object");
  } else if (!pdw_output_fail_refused(ctx, mark, "cannot build the page object")) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot build the page object");
  }
  pdw_text_free(ctx, &text);

  pdw_write_annotations(ctx);
  pdw_free_page_annots(ctx);
  pdw_set_scope(ctx, PDW_SCOPE_DOCUMENT);
  if (ctx->out.flags & PDW_OUTPUT_FLUSH_AT_PAGE_END) pdw_output_flush(ctx);
}

void pdw_close_page(PdwContext* ctx) {
  pdw_end_page(ctx);
}

// Document start: a fresh page table (every slot -1), leaf table and
// content list; no rotation, no insert position. Result 1, or 0 when memory
// runs out.
int pdw_reset_pages(PdwContext* ctx) {
  pdw_free_pages(ctx);
  PdwPageTable* pages = &ctx->pages;
  pages->numbers = (int32_t*)pdw_alloc_array(ctx, PDW_PAGE_TABLE_CAPACITY, sizeof(int32_t));
  pages->capacity = PDW_PAGE_TABLE_CAPACITY;
  pages->count = 0;
  if (pages->numbers)
    for (int32_t i = 0; i < pages->capacity; i++) pages->numbers[i] = -1;

  PdwLeafTable* leaves = &ctx->leaves;
  leaves->numbers = (int32_t*)pdw_alloc_array(ctx, PDW_LEAF_TABLE_CAPACITY, sizeof(int32_t));
  leaves->capacity = PDW_LEAF_TABLE_CAPACITY;
  leaves->current = 0;
  leaves->pages_in_current = 0;

  PdwPageState* page = &ctx->page;
  page->content_numbers =
      (int32_t*)pdw_alloc_array(ctx, PDW_CONTENT_LIST_CAPACITY, sizeof(int32_t));
  page->content_flags = (int32_t*)pdw_alloc_array(ctx, PDW_CONTENT_LIST_CAPACITY, sizeof(int32_t));
  page->content_capacity = PDW_CONTENT_LIST_CAPACITY;
  page->content_count = 0;
  page->content_state = PDW_CONTENT_NONE;
  page->pages_begun = 0;

  ctx->written_page_rotation = 0;
  ctx->doc_layer.insert_position = 0;
  return pages->numbers && leaves->numbers && page->content_numbers && page->content_flags;
}

// Frees the page, leaf and content tables.
void pdw_free_pages(PdwContext* ctx) {
  pdw_free(ctx, ctx->pages.numbers);
  pdw_free(ctx, ctx->pages.existing_numbers);
  memset(&ctx->pages, 0, sizeof ctx->pages);
  pdw_free(ctx, ctx->leaves.numbers);
  memset(&ctx->leaves, 0, sizeof ctx->leaves);
  pdw_free(ctx, ctx->page.content_numbers);
  pdw_free(ctx, ctx->page.content_flags);
  ctx->page.content_numbers = NULL;
  ctx->page.content_flags = NULL;
  ctx->page.content_capacity = 0;
  ctx->page.content_count = 0;
  pdw_text_free(ctx, &ctx->page.last_resources);
  ctx->page.last_resources_number = 0;
}

int pdw_append_page(PdwContext* ctx, int32_t local) {
  if (!pdw_context_valid(ctx)) return 0;
  int32_t slot = add_page_slot(ctx);
  if (!slot) return 0;
  if (ctx->pages.numbers[slot] == -1) ctx->pages.numbers[slot] = local;
  return 1;
}

const int32_t* pdw_leaf_table(const PdwContext* ctx) {
  return pdw_context_valid(ctx) ? ctx->leaves.numbers : NULL;
}
