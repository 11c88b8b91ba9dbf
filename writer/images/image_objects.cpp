// Image XObjects: the dictionary of an image (or of one band of it), its
// data copied from the reader's source (the dictionary, with the data's
// length, goes in front of them), and the palette stream of an indexed
// image. An entry is checked whole before the first byte of its object is
// written.
#include <math.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

const char* const kFilterNames[6] = {"",          "LZWDecode",  "RunLengthDecode", "CCITTFaxDecode",
                                     "DCTDecode", "FlateDecode"};
const char* const kDeviceSpaces[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};

// The columns of the CCITT data that decoders assume when none are given.
const int32_t kCcittDefaultColumns = 1728;

// 1 when value is a whole number of pixels from 1 to limit.
int pixel_count_ok(float value, float limit) {
  return value >= 1 && value <= limit && floorf(value) == value;
}

// The components that the colour kind's data have; 0 for a kind that no
// image can be written in (reported with code 10).
int32_t kind_components(PdwContext* ctx, int32_t kind) {
  if (kind == PDW_IMAGE_RGB) return 3;
  if (kind == PDW_IMAGE_CMYK) return 4;
  if (kind == PDW_IMAGE_GRAY || kind == PDW_IMAGE_INDEXED || kind == PDW_IMAGE_STENCIL) return 1;
  if (kind >= PDW_IMAGE_SEPARATION) {
    const PdwColorTables* t = &ctx->colors;
    int32_t at = kind - PDW_IMAGE_SEPARATION;
    if (t->spaces && at < t->space_count && t->spaces[at].type == PDW_COLORSPACE_SEPARATION)
      return 1;
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no separation %d", at);
    return 0;
  }
  pdw_signal_error(ctx, PDW_ERR_FORMAT, "%d", kind);
  return 0;
}

// Checks the fields of an entry that its object is written from. Result 1,
// or 0 (reported) when the object would be wrong or could not be read.
int check_image_entry(PdwContext* ctx, const PdwImageEntry* e) {
  const float kLimit = 1e9f;
  if (!pixel_count_ok(e->width, kLimit) || !pixel_count_ok(e->height, kLimit)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "image size %f x %f", (double)e->width, (double)e->height);
    return 0;
  }
  if (e->bits != 1 && e->bits != 2 && e->bits != 4 && e->bits != 8) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%d bits per component", e->bits);
    return 0;
  }
  int32_t components = kind_components(ctx, e->color_kind);
  if (!components) return 0;
  if (components != e->components) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "%d", e->components);
    return 0;
  }
  if (e->color_kind == PDW_IMAGE_STENCIL && e->bits != 1) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "a stencil mask of %d bits", e->bits);
    return 0;
  }
  if (e->color_kind == PDW_IMAGE_INDEXED && (e->palette_count < 1 || e->palette_count > 256)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "palette of %d entries", e->palette_count);
    return 0;
  }
  if (e->filter < PDW_FILTER_NONE || e->filter > PDW_FILTER_FLATE) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "filter %d", e->filter);
    return 0;
  }
  if (e->band_count < 1 || e->band_rows < 1) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "%d bands of %d rows", e->band_count, e->band_rows);
    return 0;
  }
  if (e->mask_image >= 0) {
    const PdwImageEntry* mask = pdw_image_in_use(ctx, e->mask_image);
    if (!mask || mask->color_kind != PDW_IMAGE_STENCIL || mask->band_count != 1) {
      pdw_signal_error(ctx, PDW_ERR_RANGE, "image %d is no stencil mask", e->mask_image);
      return 0;
    }
  }
  if (!e->source.open || !e->source.read || !e->source.close) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "image without data");
    return 0;
  }
  return 1;
}

// The colour-key mask entry: a low and a high value per component, both
// the key's.
void write_color_key(PdwContext* ctx, PdwText* dict, const PdwImageEntry* e) {
  const unsigned char* k = e->key;
  switch (e->color_kind) {
    case PDW_IMAGE_GRAY:
    case PDW_IMAGE_INDEXED:
      pdw_text_printf(ctx, dict, "/Mask [%d %d] ", k[0], k[0]);
      break;
    case PDW_IMAGE_RGB:
      pdw_text_printf(ctx, dict, "/Mask [%d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2], k[2]);
      break;
    case PDW_IMAGE_CMYK:
      pdw_text_printf(ctx, dict, "/Mask [%d %d %d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2],
                      k[2], k[3], k[3]);
      break;
    default:
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "no colour key for kind %d", e->color_kind);
      break;
  }
}

// The colour-space entry (or the stencil-mask entry). On the first band an
// indexed image takes its palette's object number, and a separation image
// its inverted decoding (a tint of 1 is full colorant).
void write_image_color_space(PdwContext* ctx, PdwText* dict, PdwImageEntry* e, int first) {
  int32_t base = ctx->existing.base;
  int32_t kind = e->color_kind;
  if (kind == PDW_IMAGE_INDEXED) {
    if (first || e->palette_object <= 0) e->palette_object = pdw_new_object_number(ctx);
    pdw_text_printf(ctx, dict, "/ColorSpace [/Indexed /DeviceRGB %d %d 0 R] ", e->palette_count - 1,
                    e->palette_object + base);
  } else if (kind == PDW_IMAGE_STENCIL) {
    pdw_text_append_str(ctx, dict, "/ImageMask true ");
  } else if (kind >= PDW_IMAGE_SEPARATION) {
    PdwColorSpaceEntry* space = &ctx->colors.spaces[kind - PDW_IMAGE_SEPARATION];
    space->used = 1;
    pdw_text_printf(ctx, dict, "/ColorSpace %d 0 R ", space->number + base);
    if (first) e->invert = !e->invert;
  } else {
    pdw_text_printf(ctx, dict, "/ColorSpace/%s ", kDeviceSpaces[kind]);
  }
}

// The decode parameters of pass-through data: the reader's text, the
// predictor of Flate and LZW data with what it needs, the size of CCITT
// data. Nothing when there is nothing to say.
void write_decode_parameters(PdwContext* ctx, PdwText* dict, const PdwImageEntry* e) {
  PdwText parms;
  pdw_text_init(&parms);
  if (e->decode_text.data) pdw_text_append(ctx, &parms, e->decode_text.data, e->decode_text.length);
  if ((e->filter == PDW_FILTER_FLATE || e->filter == PDW_FILTER_LZW) && e->predictor != 1) {
    pdw_text_printf(ctx, &parms, "/Predictor %d /Columns %d ", e->predictor, (int32_t)e->width);
    if (e->bits != 8) pdw_text_printf(ctx, &parms, "/BitsPerComponent %d ", e->bits);
    if (e->components > 1) pdw_text_printf(ctx, &parms, "/Colors %d ", e->components);
  }
  if (e->filter == PDW_FILTER_CCITT_FAX) {
    if ((int32_t)e->width != kCcittDefaultColumns)
      pdw_text_printf(ctx, &parms, "/Columns %d ", (int32_t)e->width);
    pdw_text_printf(ctx, &parms, "/Rows %d ", (int32_t)e->height);
  }
  if (parms.length) {
    pdw_text_append_str(ctx, dict, "/DecodeParms <<");
    pdw_text_append(ctx, dict, parms.data, parms.length);
    pdw_text_append_str(ctx, dict, ">> ");
  }
  if (parms.failed) dict->failed = 1;
  pdw_text_free(ctx, &parms);
}

// The decode array that inverts every component; an indexed image's runs
// from the highest index to 0.
void write_inverting_decode(PdwContext* ctx, PdwText* dict, const PdwImageEntry* e) {
  if (e->color_kind == PDW_IMAGE_INDEXED) {
    pdw_text_printf(ctx, dict, "/Decode [%d 0] ", e->palette_count - 1);
    return;
  }
  pdw_text_append_str(ctx, dict, "/Decode [1 0");
  for (int32_t i = 1; i < e->components; i++) pdw_text_append_str(ctx, dict, " 1 0");
  pdw_text_append_str(ctx, dict, "] ");
}

// Writes stream object number (local) from source, deflated when compress
// is not 0, its dictionary the entries of dict. Result 1, or 0 when the
// dictionary could not be made or the data could not be copied.
int write_image_stream(PdwContext* ctx, int32_t number, PdwText* dict, PdwStreamSource* source,
                       int compress) {
  if (dict->failed) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot build the image dictionary");
    return 0;
  }
  int copied = pdw_begin_stream_object(ctx, number, compress) && pdw_copy_source(ctx, source);
  return pdw_end_stream_object(ctx, number, dict->data, dict->length) && copied;
}

// The palette stream of an indexed image, under its own object number.
int write_palette_object(PdwContext* ctx, const PdwImageEntry* e) {
  PdwText dict;
  pdw_text_init(&dict);
  if (ctx->deflate_level != 0) pdw_text_append_str(ctx, &dict, "/Filter /FlateDecode ");
  PdwStreamSource palette;
  pdw_memory_source_init(&palette, e->palette, (size_t)e->palette_count * 3);
  int ok = write_image_stream(ctx, e->palette_object, &dict, &palette, 1);
  pdw_text_free(ctx, &dict);
  return ok;
}

// Writes the XObject of a checked entry. Result 1, or 0 when its data
// could not be copied.
int write_checked_image(PdwContext* ctx, PdwImageEntry* e, int first) {
  int32_t number = pdw_new_object_number(ctx);
  int32_t x = number ? pdw_add_xobject(ctx, PDW_XOBJECT_IMAGE, number) : -1;
  if (x < 0) return 0;
  // Further bands follow the first in the list; the entry keeps the first.
  if (first) e->xobject = x;
  int32_t base = ctx->existing.base;
  PdwText dict;
  pdw_text_init(&dict);
  pdw_text_printf(ctx, &dict, "/Type/XObject/Subtype/Image/Width %d/Height %d/BitsPerComponent %d ",
                  (int32_t)e->width, (int32_t)e->height, e->bits);
  // Masks, by colour key or by a stencil image, are PDF 1.3's.
  if (e->color_key || e->mask_image >= 0) pdw_need_version(ctx, 13, "an image mask");
  if (e->color_key) {
    write_color_key(ctx, &dict, e);
  } else if (e->mask_image >= 0) {
    const PdwImageEntry* mask = &ctx->images.entries[e->mask_image];
    pdw_text_printf(ctx, &dict, "/Mask %d 0 R ",
                    (int32_t)ctx->images.xobjects[mask->xobject].number + base);
  }
  write_image_color_space(ctx, &dict, e, first);
  if (!e->pass_through && ctx->deflate_level != 0) e->filter = PDW_FILTER_FLATE;
  if (e->filter == PDW_FILTER_FLATE || e->filter == PDW_FILTER_RUN_LENGTH)
    pdw_need_version(ctx, PDW_FLATE_VERSION, kFilterNames[e->filter]);
  if (e->filter != PDW_FILTER_NONE)
    pdw_text_printf(ctx, &dict, "/Filter /%s ", kFilterNames[e->filter]);
  if (e->pass_through) write_decode_parameters(ctx, &dict, e);
  if (e->invert) write_inverting_decode(ctx, &dict, e);
  // Pass-through data are copied as they are (encrypted when the document
  // is); decoded samples are deflated when the level is not 0.
  int ok = write_image_stream(ctx, number, &dict, &e->source, !e->pass_through);
  pdw_text_free(ctx, &dict);
  if (first && e->color_kind == PDW_IMAGE_INDEXED) ok = write_palette_object(ctx, e) && ok;
  return ok && pdw_output_ok(ctx);
}

}  // namespace

int pdw_write_image_object(PdwContext* ctx, int32_t index, int first) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwImageTables* t = &ctx->images;
  int ok = 0;
  if (t->entries && index >= 0 && index < t->capacity &&
      check_image_entry(ctx, &t->entries[index])) {
    // Objects stand outside the page's content streams: the open one ends
    // here and a new one begins after the image.
    int in_page = pdw_current_scope(ctx) == PDW_SCOPE_PAGE;
    if (in_page) pdw_end_content_stream(ctx);
    ok = write_checked_image(ctx, &t->entries[index], first);
    if (in_page) pdw_begin_content_stream(ctx);
  }
  t->mask_next_image = 0;
  return ok;
}
