// Adding links to the open page: to a page of this document, to a page of
// another PDF file, to a URI and to a file to launch.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Destination keywords, in the order of their kinds (PDW_DEST_*).
const char* const kDestinationKeywords[] = {PDW_DEST_KEY_RETAIN, PDW_DEST_KEY_FIT_PAGE,
                                            PDW_DEST_KEY_FIT_WIDTH, PDW_DEST_KEY_FIT_HEIGHT,
                                            PDW_DEST_KEY_FIT_BBOX};

// The kind of a destination keyword; none gives fallback, and so does an
// unknown keyword after its report.
int32_t destination_kind(PdwContext* ctx, const char* keyword, int32_t fallback) {
  if (!keyword) return fallback;
  for (int32_t kind = 0; kind < 5; kind++)
    if (strcmp(keyword, kDestinationKeywords[kind]) == 0) return kind;
  pdw_signal_error(ctx, PDW_ERR_RANGE, "destination %s", keyword);
  return fallback;
}

// A new record of the kind with its rectangle, every other field zero, for
// the open page; null outside a page (reported) or when memory runs out.
PdwAnnotation* new_link(PdwContext* ctx, int32_t kind, float llx, float lly, float urx, float ury,
                        const char* entry) {
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE | PDW_SCOPE_PATH, entry)) return NULL;
  PdwAnnotation* record = (PdwAnnotation*)pdw_alloc(ctx, sizeof(PdwAnnotation));
  if (!record) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot allocate a link");
    return NULL;
  }
  memset(record, 0, sizeof *record);
  record->kind = kind;
  record->rect[0] = llx;
  record->rect[1] = lly;
  record->rect[2] = urx;
  record->rect[3] = ury;
  return record;
}

// Gives the record its target (a copy) and appends it. Result 1, or 0 when
// the copy cannot be made (reported; the record is freed).
int add_with_target(PdwContext* ctx, PdwAnnotation* record, const char* target) {
  if (target) {
    record->target = pdw_strdup_bytes(ctx, target);
    if (!record->target) {
      pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the target of a link: %s", target);
      pdw_free(ctx, record);
      return 0;
    }
  }
  pdw_append_annotation(ctx, record);
  return 1;
}

}  // namespace

int pdw_add_page_link(PdwContext* ctx, float llx, float lly, float urx, float ury, int32_t page,
                      const char* destination) {
  if (!pdw_context_valid(ctx)) return 0;
  int32_t kind = destination_kind(ctx, destination, PDW_DEST_XYZ);
  PdwAnnotation* record =
      new_link(ctx, PDW_ANNOT_PAGE_LINK, llx, lly, urx, ury, "pdw_add_page_link");
  if (!record) return 0;
  record->dest_kind = kind;
  record->page = page;
  return add_with_target(ctx, record, NULL);
}

int pdw_add_file_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                      const char* file_name, int32_t page, const char* destination) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!file_name) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "link without a file name");
    return 0;
  }
  int32_t kind = destination_kind(ctx, destination, PDW_DEST_FIT);
  PdwAnnotation* record =
      new_link(ctx, PDW_ANNOT_FILE_LINK, llx, lly, urx, ury, "pdw_add_file_link");
  if (!record) return 0;
  record->dest_kind = kind;
  record->page = page < 1 ? 1 : page;
  return add_with_target(ctx, record, file_name);
}

int pdw_add_web_link(PdwContext* ctx, float llx, float lly, float urx, float ury, const char* uri) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!uri || !*uri) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "link without a URI");
    return 0;
  }
  PdwAnnotation* record = new_link(ctx, PDW_ANNOT_URI_LINK, llx, lly, urx, ury, "pdw_add_web_link");
  return record ? add_with_target(ctx, record, uri) : 0;
}

int pdw_add_launch_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                        const char* file_name) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!file_name) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "link without a file name");
    return 0;
  }
  PdwAnnotation* record =
      new_link(ctx, PDW_ANNOT_LAUNCH_LINK, llx, lly, urx, ury, "pdw_add_launch_link");
  return record ? add_with_target(ctx, record, file_name) : 0;
}
