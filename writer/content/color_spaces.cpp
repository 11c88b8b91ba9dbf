// The document's colour-space table: separations and pattern colour spaces,
// each an object written at the document end and named "/CS<tag><index>"
// in the resources of the pages that use it.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// Frees the colorant names of the table's entries.
void free_colorspace_names(PdwContext* ctx) {
  PdwColorTables* t = &ctx->colors;
  for (int32_t i = 0; i < t->space_count && t->spaces; i++) {
    pdw_free(ctx, t->spaces[i].name);
    t->spaces[i].name = NULL;
  }
}

}  // namespace

void pdw_free_colorspace_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwColorTables* t = &ctx->colors;
  free_colorspace_names(ctx);
  pdw_free(ctx, t->spaces);
  t->spaces = NULL;
  t->space_capacity = 0;
  t->space_count = 0;
}

int pdw_init_colorspace_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_free_colorspace_table(ctx);
  PdwColorTables* t = &ctx->colors;
  t->spaces = (PdwColorSpaceEntry*)pdw_alloc_array(ctx, PDW_COLOR_TABLE_CAPACITY,
                                                   sizeof(PdwColorSpaceEntry));
  if (!t->spaces) return 0;
  t->space_capacity = PDW_COLOR_TABLE_CAPACITY;
  return 1;
}

int pdw_grow_colorspace_table(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwColorTables* t = &ctx->colors;
  if (!pdw_grow_records(ctx, (void**)&t->spaces, &t->space_capacity, sizeof(PdwColorSpaceEntry))) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "cannot grow the colour-space table");
    return 0;
  }
  return 1;
}

namespace {

// The base a new entry of the given type takes from base, or 0 when the
// colour cannot serve: a separation needs a device colour (a separation
// base lends its own), a pattern colour space a device colour or a
// separation.
int colorspace_base(const PdwContext* ctx, int32_t type, const PdwColor* base, PdwColor* out) {
  *out = *base;
  if (base->space == PDW_SPACE_GRAY || base->space == PDW_SPACE_RGB ||
      base->space == PDW_SPACE_CMYK) {
    return 1;
  }
  if (base->space != PDW_SPACE_SEPARATION) return 0;
  const PdwColorTables* t = &ctx->colors;
  float at = base->c[1];
  if (!(at >= 0 && at < (float)t->space_count)) return 0;
  const PdwColorSpaceEntry* under = &t->spaces[(int32_t)at];
  if (under->type != PDW_COLORSPACE_SEPARATION) return 0;
  if (type == PDW_COLORSPACE_SEPARATION) *out = under->base;
  return 1;
}

}  // namespace

int32_t pdw_add_colorspace_based(PdwContext* ctx, int32_t type, const char* name,
                                 const PdwColor* base) {
  if (!pdw_context_valid(ctx) || !base) return -1;
  if (type != PDW_COLORSPACE_SEPARATION && type != PDW_COLORSPACE_PATTERN) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "colour-space type %d", type);
    return -1;
  }
  if (type == PDW_COLORSPACE_SEPARATION && (!name || !*name)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "separation without a colorant name");
    return -1;
  }
  PdwColor taken;
  if (!colorspace_base(ctx, type, base, &taken)) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "no colour space over colour space %d", base->space);
    return -1;
  }
  // A separation, with its exponential tint transform, is PDF 1.3's; a
  // pattern colour space PDF 1.2's (1.3 over a separation).
  int separation = type == PDW_COLORSPACE_SEPARATION || base->space == PDW_SPACE_SEPARATION;
  if (!pdw_need_version(ctx, separation ? 13 : 12,
                        type == PDW_COLORSPACE_SEPARATION ? "a separation" : "a pattern space"))
    return -1;
  PdwColorTables* t = &ctx->colors;
  if (!t->spaces) return -1;
  if (t->space_count >= t->space_capacity && !pdw_grow_colorspace_table(ctx)) return -1;
  int32_t number = pdw_new_object_number(ctx);
  if (!number) return -1;
  PdwColorSpaceEntry* entry = &t->spaces[t->space_count];
  memset(entry, 0, sizeof *entry);
  if (type == PDW_COLORSPACE_SEPARATION) {
    entry->name = pdw_strdup_bytes(ctx, name);
    if (!entry->name) {
      pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for the separation %s", name);
      return -1;
    }
  }
  entry->number = number;
  entry->type = type;
  entry->base = taken;
  entry->used = 1;
  return t->space_count++;
}

int32_t pdw_add_colorspace(PdwContext* ctx, int32_t type, const char* name) {
  if (!pdw_context_valid(ctx)) return -1;
  return pdw_add_colorspace_based(ctx, type, name, &pdw_color_state(ctx)->fill);
}

namespace {

// Writes the separation array of a separation entry: its colorant, its
// device alternate space and the tint transform from white (no colorant)
// to the base colour (full colorant).
void write_separation_array(PdwContext* ctx, const PdwColorSpaceEntry* entry) {
  const float* c = entry->base.c;
  pdw_write_string(ctx, "[/Separation /");
  pdw_write_name_escaped(ctx, entry->name, strlen(entry->name));
  switch (entry->base.space) {
    case PDW_SPACE_GRAY:
      pdw_write_string(ctx, " /DeviceGray << /Range [0 1] /C0 [1] ");
      pdw_printf(ctx, "/C1 [%f]", (double)c[0]);
      break;
    case PDW_SPACE_RGB:
      pdw_write_string(ctx, " /DeviceRGB << /Range [0 1 0 1 0 1] /C0 [1 1 1] ");
      pdw_printf(ctx, "/C1 [%f %f %f]", (double)c[0], (double)c[1], (double)c[2]);
      break;
    default:
      pdw_write_string(ctx, " /DeviceCMYK << /Range [0 1 0 1 0 1 0 1] /C0 [0 0 0 0] ");
      pdw_printf(ctx, "/C1 [%f %f %f %f]", (double)c[0], (double)c[1], (double)c[2], (double)c[3]);
      break;
  }
  pdw_write_string(ctx, " /FunctionType 2 /Domain [0 1] /N 1 >> ] ");
}

}  // namespace

void pdw_write_colorspace_objects(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  static const char* const kFamilies[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
  PdwColorTables* t = &ctx->colors;
  for (int32_t i = 0; i < t->space_count && t->spaces; i++) {
    const PdwColorSpaceEntry* entry = &t->spaces[i];
    if (!pdw_begin_object(ctx, entry->number)) continue;
    int32_t base = entry->base.space;
    if (entry->type == PDW_COLORSPACE_PATTERN && base != PDW_SPACE_SEPARATION) {
      pdw_printf(ctx, "[/Pattern /%s] ", kFamilies[base >= 0 && base <= 2 ? base : 0]);
    } else if (entry->type == PDW_COLORSPACE_PATTERN) {
      // Over a separation: the separation's own array (validated when the
      // entry was added).
      pdw_write_string(ctx, "[/Pattern ");
      write_separation_array(ctx, &t->spaces[(int32_t)entry->base.c[1]]);
      pdw_write_string(ctx, "] ");
    } else {
      write_separation_array(ctx, entry);
    }
    pdw_write_string(ctx, "endobj ");
  }
}
