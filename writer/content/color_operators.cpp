// Fill and stroke colours of the current save level: gray, RGB, CMYK,
// separation and pattern colours, each operator written only when the
// colour changes and only into an open content stream outside paths.
#include <string.h>

#include "writer/core/context.h"

namespace {

// Components may exceed 1 by a little: the float nearest to 1.000015.
const float kMaxComponent = 1.000015f;

int component_in_range(float value) {
  return value >= 0 && value <= kMaxComponent;
}

// The parts a which keyword selects: bit 0 fill, bit 1 stroke; 0 for none.
#define PDW_PART_FILL 1
#define PDW_PART_STROKE 2
int color_parts(const char* which) {
  if (!which) return 0;
  if (strcmp(which, PDW_COLOR_KEY_FILL) == 0) return PDW_PART_FILL;
  if (strcmp(which, PDW_COLOR_KEY_STROKE) == 0) return PDW_PART_STROKE;
  if (strcmp(which, PDW_COLOR_KEY_BOTH) == 0) return PDW_PART_FILL | PDW_PART_STROKE;
  return 0;
}

// The pending bits of one part.
int32_t part_bits(int fill) {
  return fill ? PDW_COLOR_UNWRITTEN_FILL | PDW_COLOR_STALE_FILL
              : PDW_COLOR_UNWRITTEN_STROKE | PDW_COLOR_STALE_STROKE;
}

// 1 when index names an entry of the colour-space table of the given type.
int colorspace_index_valid(const PdwContext* ctx, int32_t index, int32_t type) {
  const PdwColorTables* t = &ctx->colors;
  return index >= 0 && index < t->space_count && t->spaces && t->spaces[index].type == type;
}

int pattern_index_valid(const PdwContext* ctx, int32_t index) {
  const PdwColorTables* t = &ctx->colors;
  return index >= 0 && index < t->pattern_count && t->patterns;
}

// Writes the components of a colour by its space.
void write_components(PdwContext* ctx, const PdwColor* color) {
  const float* c = color->c;
  switch (color->space) {
    case PDW_SPACE_GRAY:
    case PDW_SPACE_SEPARATION:
      pdw_printf(ctx, "%f", (double)c[0]);
      break;
    case PDW_SPACE_RGB:
      pdw_printf(ctx, "%f %f %f", (double)c[0], (double)c[1], (double)c[2]);
      break;
    case PDW_SPACE_CMYK:
      pdw_printf(ctx, "%f %f %f %f", (double)c[0], (double)c[1], (double)c[2], (double)c[3]);
      break;
    default:
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "colour space %d has no components", color->space);
  }
}

}  // namespace

void pdw_write_color_components(PdwContext* ctx, int fill) {
  if (!pdw_context_valid(ctx)) return;
  PdwColorState* cs = pdw_color_state(ctx);
  write_components(ctx, fill ? &cs->fill : &cs->stroke);
}

namespace {

// Writes the operator that makes color the fill or stroke colour.
void write_color(PdwContext* ctx, int fill, const PdwColor* color) {
  const char* tag = ctx->doc_layer.resource_tag;
  const float* c = color->c;
  switch (color->space) {
    case PDW_SPACE_GRAY:
      pdw_printf(ctx, fill ? "%f g\n" : "%f G\n", (double)c[0]);
      break;
    case PDW_SPACE_RGB:
      pdw_printf(ctx, fill ? "%f %f %f rg\n" : "%f %f %f RG\n", (double)c[0], (double)c[1],
                 (double)c[2]);
      break;
    case PDW_SPACE_CMYK:
      pdw_printf(ctx, fill ? "%f %f %f %f k\n" : "%f %f %f %f K\n", (double)c[0], (double)c[1],
                 (double)c[2], (double)c[3]);
      break;
    case PDW_SPACE_SEPARATION: {
      int32_t index = (int32_t)c[1];
      if (!colorspace_index_valid(ctx, index, PDW_COLORSPACE_SEPARATION)) break;
      pdw_printf(ctx, fill ? "/CS%s%d cs %f scn " : "/CS%s%d CS %f SCN ", tag, index, (double)c[0]);
      ctx->colors.spaces[index].used = 1;
      break;
    }
    case PDW_SPACE_PATTERN: {
      int32_t index = (int32_t)c[0];
      if (!pattern_index_valid(ctx, index)) break;
      pdw_write_string(ctx, fill ? "/Pattern cs\n" : "/Pattern CS\n");
      pdw_printf(ctx, fill ? "/P%s%d scn " : "/P%s%d SCN ", tag, index);
      ctx->colors.patterns[index].used = 1;
      break;
    }
    default:
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "unknown colour space %d", color->space);
  }
}

// Makes color (its space and first compared components) the fill and/or
// stroke colour of the current level. The operator is written when the
// colour differs from the stored one or the stored one is not what the
// content shows; with no content stream open outside a path the colour is
// only stored, and written once it can be.
void apply_color(PdwContext* ctx, int parts, const PdwColor* color, int compared) {
  PdwColorState* cs = pdw_color_state(ctx);
  int writable = pdw_content_open(ctx, 0);
  for (int fill = 1; fill >= 0; fill--) {
    if (!(parts & (fill ? PDW_PART_FILL : PDW_PART_STROKE))) continue;
    PdwColor* current = fill ? &cs->fill : &cs->stroke;
    int32_t bits = part_bits(fill);
    int same = current->space == color->space && !(cs->pending & bits);
    for (int i = 0; same && i < compared; i++) same = current->c[i] == color->c[i];
    if (same) continue;
    current->space = color->space;
    for (int i = 0; i < compared; i++) current->c[i] = color->c[i];
    if (writable) {
      write_color(ctx, fill, current);
      cs->pending &= ~bits;
    } else {
      cs->pending |= fill ? PDW_COLOR_UNWRITTEN_FILL : PDW_COLOR_UNWRITTEN_STROKE;
    }
  }
}

}  // namespace

void pdw_write_pending_colors(PdwContext* ctx) {
  if (!pdw_context_valid(ctx) || !pdw_content_open(ctx, 0)) return;
  PdwColorState* cs = pdw_color_state(ctx);
  if (cs->pending & PDW_COLOR_UNWRITTEN_FILL) {
    write_color(ctx, 1, &cs->fill);
    cs->pending &= ~part_bits(1);
  }
  if (cs->pending & PDW_COLOR_UNWRITTEN_STROKE) {
    write_color(ctx, 0, &cs->stroke);
    cs->pending &= ~part_bits(0);
  }
}

void pdw_reset_color_state(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  PdwColorState* cs = pdw_color_state(ctx);
  cs->fill.space = PDW_SPACE_GRAY;
  cs->fill.c[0] = 0;
  cs->stroke.space = PDW_SPACE_GRAY;
  cs->stroke.c[0] = 0;
  cs->pending = 0;
}

int pdw_set_gray(PdwContext* ctx, const char* which, float gray) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!component_in_range(gray)) {
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "gray level out of range");
    return 0;
  }
  PdwColor color = {PDW_SPACE_GRAY, {gray, 0, 0, 0}};
  apply_color(ctx, color_parts(which), &color, 1);
  return 1;
}

// An RGB colour; three equal components make a gray.
int pdw_set_rgb(PdwContext* ctx, const char* which, float r, float g, float b) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!component_in_range(r) || !component_in_range(g) || !component_in_range(b)) {
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "RGB component out of range");
    return 0;
  }
  if (r == g && g == b) return pdw_set_gray(ctx, which, r);
  PdwColor color = {PDW_SPACE_RGB, {r, g, b, 0}};
  apply_color(ctx, color_parts(which), &color, 3);
  return 1;
}

// A CMYK colour, never turned into gray; out of range: ignored silently.
int pdw_set_cmyk(PdwContext* ctx, const char* which, float c, float m, float y, float k) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!component_in_range(c) || !component_in_range(m) || !component_in_range(y) ||
      !component_in_range(k)) {
    return 0;
  }
  PdwColor color = {PDW_SPACE_CMYK, {c, m, y, k}};
  apply_color(ctx, color_parts(which), &color, 4);
  return 1;
}

// A tint of the separation at index of the colour-space table; an index
// that names no separation is refused.
int pdw_set_spot_color(PdwContext* ctx, const char* which, int32_t index, float tint) {
  if (!pdw_context_valid(ctx)) return 0;
  if (!colorspace_index_valid(ctx, index, PDW_COLORSPACE_SEPARATION)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no separation %d", index);
    return 0;
  }
  if (!component_in_range(tint)) pdw_signal_error(ctx, PDW_ERR_RANGE, "tint out of range");
  PdwColor color = {PDW_SPACE_SEPARATION, {tint, (float)index, 0, 0}};
  apply_color(ctx, color_parts(which), &color, 2);
  ctx->colors.spaces[index].used = 1;
  return 1;
}

namespace {

// An uncoloured pattern over the part's current colour: a pattern colour
// space with that colour as its base, the colour's components and the
// pattern. The stored colour stays the base; the content now shows the
// pattern, so the next colour set is written whatever it is.
void write_uncolored_pattern(PdwContext* ctx, int fill, int32_t index) {
  PdwColorState* cs = pdw_color_state(ctx);
  PdwColor base = fill ? cs->fill : cs->stroke;
  if (base.space == PDW_SPACE_SEPARATION)
    pdw_signal_error(ctx, PDW_ERR_RANGE, "uncoloured pattern over a separation");
  int32_t space = pdw_add_colorspace_based(ctx, PDW_COLORSPACE_PATTERN, NULL, &base);
  if (space < 0) return;
  const char* tag = ctx->doc_layer.resource_tag;
  pdw_printf(ctx, fill ? "/CS%s%d cs " : "/CS%s%d CS ", tag, space);
  write_components(ctx, &base);
  pdw_write_char(ctx, ' ');
  pdw_printf(ctx, fill ? "/P%s%d scn " : "/P%s%d SCN ", tag, index);
  cs->pending |= fill ? PDW_COLOR_STALE_FILL : PDW_COLOR_STALE_STROKE;
}

}  // namespace

// The pattern at index of the pattern table; every call writes.
int pdw_set_pattern_color(PdwContext* ctx, const char* which, int32_t index) {
  if (!pdw_context_valid(ctx)) return 0;
  int parts = color_parts(which);
  if (!parts) pdw_signal_error(ctx, PDW_ERR_RANGE, "colour keyword");
  if (!pattern_index_valid(ctx, index)) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "no pattern %d", index);
    return 0;
  }
  int writable = pdw_content_open(ctx, 0);
  int32_t kind = ctx->colors.patterns[index].kind;
  for (int fill = 1; fill >= 0; fill--) {
    if (!(parts & (fill ? PDW_PART_FILL : PDW_PART_STROKE))) continue;
    if (kind == PDW_PATTERN_UNCOLORED) {
      // Only written: the pattern has no colour of its own to store.
      if (writable) write_uncolored_pattern(ctx, fill, index);
      continue;
    }
    PdwColorState* cs = pdw_color_state(ctx);
    PdwColor* current = fill ? &cs->fill : &cs->stroke;
    current->space = PDW_SPACE_PATTERN;
    current->c[0] = (float)index;
    if (writable) {
      write_color(ctx, fill, current);
      cs->pending &= ~part_bits(fill);
    } else {
      cs->pending |= fill ? PDW_COLOR_UNWRITTEN_FILL : PDW_COLOR_UNWRITTEN_STROKE;
    }
  }
  ctx->colors.patterns[index].used = 1;
  return 1;
}

namespace {

// An index given as a real: truncated; one that no integer holds is -1.
int32_t index_from_real(float value) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return -1;
  return (int32_t)value;
}

}  // namespace

int pdw_set_color(PdwContext* ctx, const char* which, const char* space, float c1, float c2,
                  float c3, float c4) {
  if (!pdw_context_valid(ctx)) return 0;
  pdw_scope_check(ctx, PDW_SCOPE_DOCUMENT | PDW_SCOPE_PAGE, "pdw_set_color");
  // An unknown which keyword sets no colour: the call goes on to check the
  // rest, and gives 0.
  int known = which && *which && color_parts(which);
  if (!known) pdw_signal_error(ctx, PDW_ERR_RANGE, "colour keyword");
  if (!space || !*space) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "colour space keyword");
    return 0;
  }
  int done;
  if (strcmp(space, PDW_SPACE_KEY_GRAY) == 0) {
    done = pdw_set_gray(ctx, which, c1);
  } else if (strcmp(space, PDW_SPACE_KEY_RGB) == 0) {
    done = pdw_set_rgb(ctx, which, c1, c2, c3);
  } else if (strcmp(space, PDW_SPACE_KEY_CMYK) == 0) {
    done = pdw_set_cmyk(ctx, which, c1, c2, c3, c4);
  } else if (strcmp(space, PDW_SPACE_KEY_SPOT) == 0) {
    done = pdw_set_spot_color(ctx, which, index_from_real(c1), c2);
  } else if (strcmp(space, PDW_SPACE_KEY_PATTERN) == 0) {
    done = pdw_set_pattern_color(ctx, which, index_from_real(c1));
  } else {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "colour space keyword %s", space);
    return 0;
  }
  return known ? done : 0;
}
