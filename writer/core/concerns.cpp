// The concern table: the one place where each concern of the writer gives
// its document-start, page, document-end and free work. The order of the
// table is the order in which resets run, resource entries are written and
// end-of-document objects follow each other.
#include "writer/core/concerns.h"

#include "writer/core/context.h"

namespace {

// Adapters for concerns whose reset cannot fail.
int reset_info(PdwContext* ctx) {
  pdw_clear_document_info(ctx);
  return 1;
}

int reset_encodings(PdwContext* ctx) {
  pdw_reset_encodings(ctx);
  return 1;
}

int reset_page_effect(PdwContext* ctx) {
  pdw_clear_page_effect(ctx);
  return 1;
}

int reset_outlines(PdwContext* ctx) {
  pdw_clear_outlines(ctx);
  return 1;
}

// Graphics state: level 0 at document start; at page begin also the
// default graphics state.
int reset_save_levels(PdwContext* ctx) {
  pdw_reset_save_levels(ctx);
  return 1;
}

void begin_page_graphics(PdwContext* ctx) {
  pdw_reset_save_levels(ctx);
  pdw_reset_graphics_state(ctx);
}

int reset_color_state(PdwContext* ctx) {
  pdw_reset_color_state(ctx);
  return 1;
}

// Text state: reset at document start and when a page begins and ends.
int reset_text_state(PdwContext* ctx) {
  pdw_reset_text_state(ctx);
  return 1;
}

const PdwConcern kConcerns[] = {
    // name, reset, begin_page, end_page, page_resources, write_at_end, free
    {"objects", pdw_reset_objects, nullptr, nullptr, nullptr, nullptr, pdw_free_objects},
    {"pages", pdw_reset_pages, nullptr, nullptr, pdw_write_procset, nullptr, pdw_free_pages},
    {"update", pdw_reset_update, nullptr, nullptr, nullptr, nullptr, pdw_free_update},
    {"existing pages", pdw_reset_raw_append, nullptr, nullptr, nullptr, nullptr,
     pdw_free_raw_append},
    {"stamp table", pdw_reset_stamp_table, nullptr, nullptr, nullptr, nullptr,
     pdw_free_stamp_table},
    {"identifier", pdw_reset_id_digest, nullptr, nullptr, nullptr, nullptr, pdw_free_id_digest},
    {"catalog", pdw_reset_catalog, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"sources", pdw_reset_sources, nullptr, nullptr, nullptr, nullptr, pdw_free_sources},
    {"information", reset_info, nullptr, nullptr, nullptr, nullptr, pdw_free_document_info},
    {"encodings", reset_encodings, nullptr, nullptr, nullptr, nullptr, pdw_free_encodings},
    {"page effect", reset_page_effect, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"outlines", reset_outlines, nullptr, nullptr, nullptr, nullptr, pdw_free_outlines},
    {"colour spaces", pdw_init_colorspace_table, nullptr, nullptr,
     pdw_write_colorspace_resource_dict, pdw_write_colorspace_objects, pdw_free_colorspace_table},
    {"patterns", pdw_init_pattern_table, nullptr, nullptr, pdw_write_pattern_resources, nullptr,
     pdw_free_pattern_table},
    {"graphics state", reset_save_levels, begin_page_graphics, pdw_check_save_levels, nullptr,
     nullptr, nullptr},
    {"colour state", reset_color_state, pdw_reset_color_state, pdw_reset_color_state, nullptr,
     nullptr, nullptr},
    {"images", pdw_reset_images, nullptr, nullptr, pdw_write_xobject_resources, nullptr,
     pdw_free_images},
    {"text state", reset_text_state, pdw_reset_text_state, pdw_reset_text_state, nullptr, nullptr,
     nullptr},
    {"fonts", pdw_init_font_table, nullptr, nullptr, pdw_write_font_resources,
     pdw_write_document_fonts, pdw_free_font_table},
    {"annotations", pdw_reset_annotations, pdw_free_annotation_list, nullptr, nullptr, nullptr,
     pdw_free_annotation_list},
    {"stamping", pdw_reset_stamping, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

int pdw_concerns_reset(PdwContext* ctx) {
  int ok = 1;
  for (const PdwConcern& c : kConcerns)
    if (c.reset && !c.reset(ctx)) ok = 0;
  if (!ok) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot allocate the document tables");
    pdw_concerns_free(ctx);
  }
  return ok;
}

void pdw_concerns_begin_page(PdwContext* ctx) {
  for (const PdwConcern& c : kConcerns)
    if (c.begin_page) c.begin_page(ctx);
}

void pdw_concerns_end_page(PdwContext* ctx) {
  for (const PdwConcern& c : kConcerns)
    if (c.end_page) c.end_page(ctx);
}

void pdw_concerns_page_resources(PdwContext* ctx) {
  for (const PdwConcern& c : kConcerns)
    if (c.page_resources) c.page_resources(ctx);
}

void pdw_concerns_write_at_end(PdwContext* ctx) {
  for (const PdwConcern& c : kConcerns)
    if (c.write_at_end) c.write_at_end(ctx);
}

void pdw_concerns_free(PdwContext* ctx) {
  for (const PdwConcern& c : kConcerns)
    if (c.free) c.free(ctx);
}
