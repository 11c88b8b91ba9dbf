// The page's annotations in the file: the /Annots array of a new page and
// one object per link, with its rectangle, border, and destination or
// action. File names and URIs are literal strings (escaped), or hex strings
// encrypted for the link's object when the document is encrypted.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The highest page number a link can name: no document holds more objects.
constexpr int32_t kMaxLinkPage = 8388607;

// Destination arrays by kind (PDW_DEST_*), after the page: position and
// zoom kept, whole page, width (top kept), height, bounding box.
const char* const kDestinationTails[] = {" /XYZ null null 0]", " /Fit]", " /FitH null]",
                                         " /FitV 0]", " /FitB]"};

const char* destination_tail(int32_t kind) {
  return kind >= 0 && kind < 5 ? kDestinationTails[kind] : kDestinationTails[0];
}

// The object number (base included) of page (from 1) of this document, or 0
// when there is none. In an update the page is clamped to the document's
// pages; in a new document a page not yet begun gets its number reserved
// in the page table, so that it takes that number when it is written.
int32_t page_object_number(PdwContext* ctx, int32_t page) {
  if (page < 1) page = 1;
  PdwPageTable* pages = &ctx->pages;
  if (ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE && pages->existing_numbers) {
    int32_t count = ctx->existing.page_count;
    if (count < 1) return 0;
    return pages->existing_numbers[(page > count ? count : page) - 1];
  }
  if (!pages->numbers) return 0;
  if (ctx->existing.base > 0) {
    // The pages of the document being updated, numbered in its file.
    if (pages->count < 1) return 0;
    int32_t full = pages->numbers[page > pages->count ? pages->count : page] + ctx->existing.base;
    return full > 0 ? full : 0;
  }
  if (page > kMaxLinkPage) page = kMaxLinkPage;
  // A number that cannot be had (reported) would leave the link without its
  // destination: the output fails.
  while (page >= pages->capacity) {
    if (!pdw_grow_page_table(ctx)) {
      pdw_output_fail(ctx, PDW_ERR_RESOURCE, NULL);
      return 0;
    }
  }
  if (pages->numbers[page] == -1 && !(pages->numbers[page] = pdw_new_object_number(ctx))) {
    pages->numbers[page] = -1;
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, NULL);
  }
  return pages->numbers[page] > 0 ? pages->numbers[page] + ctx->existing.base : 0;
}

// /Border entries unless the border is the default (solid, width 1, black,
// dash 3 3). A dashed border names its dash in /BS and in /Border.
int default_border(const PdwBorderStyle* b) {
  return b->style == PDW_BORDER_STYLE_SOLID && b->width == 1 && b->color[0] == 0 &&
         b->color[1] == 0 && b->color[2] == 0 && b->dash_on == 3 && b->dash_off == 3;
}

// A link's border style (/BS) is PDF 1.6's: the document's version rises to
// it; when the header can no longer say it (reported), the link has its
// /Border array alone.
void write_border(PdwContext* ctx, const PdwBorderStyle* b) {
  if (default_border(b)) return;
  static const char kStyleNames[] = "SDBIU";
  int dashed = b->style == PDW_BORDER_STYLE_DASHED;
  if (pdw_need_version(ctx, 16, "a link's border style")) {
    pdw_printf(ctx, "/BS <</Type /Border /W %f ", (double)b->width);
    if (dashed) {
      pdw_printf(ctx, "/S /%c ", kStyleNames[b->style]);
      pdw_printf(ctx, "/D [%f %f] ", (double)b->dash_on, (double)b->dash_off);
    }
    pdw_write_string(ctx, ">> ");
  }
  pdw_printf(ctx, "/Border [0 0 %f", (double)b->width);
  if (dashed && (b->dash_on != 0 || b->dash_off != 0))
    pdw_printf(ctx, " [%f %f]", (double)b->dash_on, (double)b->dash_off);
  pdw_write_string(ctx, "] ");
  pdw_printf(ctx, "/C [%f %f %f] ", (double)b->color[0], (double)b->color[1], (double)b->color[2]);
}

// A string of the link's object (number without the base): encrypted hex
// when the document is encrypted, else a literal string.
void write_link_string(PdwContext* ctx, int32_t number, const char* text) {
  if (pdw_cipher_enabled(ctx)) {
    pdw_write_char(ctx, '<');
    pdw_write_encrypted_hex_string(ctx, number, 0, text);
    pdw_write_string(ctx, "> ");
  } else {
    pdw_write_literal_string(ctx, text, strlen(text));
    pdw_write_char(ctx, ' ');
  }
}

// "/F << file dictionary >> ": the file name as a file string.
void write_file_spec(PdwContext* ctx, const PdwAnnotation* a) {
  pdw_write_string(ctx, "/F <</Type /Filespec /F ");
  write_link_string(ctx, a->number, a->target ? a->target : "");
  pdw_write_string(ctx, ">> ");
}

// The version a link's action needs: one other than a destination on a
// page (web, file and launch links, with their /Filespec) PDF 1.1. Its
// border style asks for its own (write_border).
int32_t link_version(const PdwAnnotation* a) {
  return a->kind == PDW_ANNOT_PAGE_LINK ? 10 : 11;
}

void write_link(PdwContext* ctx, const PdwAnnotation* a) {
  pdw_need_version(ctx, link_version(a), "a link");
  pdw_begin_object(ctx, a->number);
  pdw_write_string(ctx, " <</Type /Annot /Subtype /Link ");
  pdw_printf(ctx, "/Rect [%f %f %f %f] ", (double)a->rect[0], (double)a->rect[1],
             (double)a->rect[2], (double)a->rect[3]);
  write_border(ctx, &a->border);
  switch (a->kind) {
    case PDW_ANNOT_PAGE_LINK: {
      int32_t page = page_object_number(ctx, a->page);
      if (page > 0) pdw_printf(ctx, "/Dest [%d 0 R%s ", page, destination_tail(a->dest_kind));
      break;
    }
    case PDW_ANNOT_FILE_LINK:
      pdw_write_string(ctx, "/A <</S /GoToR ");
      pdw_printf(ctx, "/D [%d%s ", a->page - 1, destination_tail(a->dest_kind));
      write_file_spec(ctx, a);
      pdw_write_string(ctx, ">> ");
      break;
    case PDW_ANNOT_URI_LINK:
      pdw_write_string(ctx, "/A <</S /URI /URI ");
      write_link_string(ctx, a->number, a->target ? a->target : "");
      pdw_write_string(ctx, ">> ");
      break;
    case PDW_ANNOT_LAUNCH_LINK:
      pdw_write_string(ctx, "/A <</S /Launch ");
      write_file_spec(ctx, a);
      pdw_write_string(ctx, ">> ");
      break;
    default:
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "annotation kind %d", a->kind);
      break;
  }
  pdw_write_string(ctx, ">> endobj ");
}

}  // namespace

int pdw_append_annots_array(PdwContext* ctx, PdwText* page) {
  if (!ctx->annotations.head) return 1;
  int ok = pdw_text_append_str(ctx, page, "/Annots[");
  for (PdwAnnotation* a = ctx->annotations.head; a; a = a->next) {
    a->number = pdw_new_object_number(ctx);
    ok = ok && a->number && pdw_text_printf(ctx, page, "%d 0 R ", a->number + ctx->existing.base);
  }
  return pdw_text_append_str(ctx, page, "] ") && ok;
}

void pdw_write_annotations(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  for (PdwAnnotation* a = ctx->annotations.head; a; a = a->next)
    if (a->number > 0) write_link(ctx, a);
}
