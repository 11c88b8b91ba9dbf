// Loading a TrueType or OpenType font into a font entry: the whole font
// read into the entry's font data, its tables read, the encoding fitted to
// the font's character maps, the descriptor values scaled to 1000 units
// per em, the 256 widths, and the character set that the font claims.
#include <string.h>

#include "writer/core/context.h"

namespace {

// The Unicode values of an encoding slot's codes: its own table, or one
// made once from its glyph names and kept in the slot. Null without memory.
const uint16_t* slot_unicode(PdwContext* ctx, PdwEncoding* encoding) {
  if (encoding->unicode) return encoding->unicode;
  uint16_t* unicode = (uint16_t*)pdw_alloc_array(ctx, 256, sizeof(uint16_t));
  if (!unicode) return NULL;
  for (int code = 0; code < 256; code++) {
    const char* glyph = encoding->glyph_names[code];
    unicode[code] = glyph ? (uint16_t)pdw_glyph_name_to_unicode(ctx, glyph) : 0;
  }
  encoding->unicode = unicode;
  return unicode;
}

// Fits the requested encoding to the character maps (the built-in
// encoding of a symbol font, the first built-in encoding of a Unicode
// font, the second one through the Macintosh map; an installed font by
// name alone takes the one that fits without a report). Result the encoding,
// or PDW_ENCODING_LOAD_FAILED after reporting (code 3).
int32_t fit_encoding(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding) {
  const PdwTrueTypeTables* tables = entry->tables;
  int symbol = tables->cmap && tables->cmap->encoding_id == 0;
  int unicode = tables->cmap && tables->cmap->encoding_id == 1;
  if (encoding == PDW_FONT_ENCODING_IDENTITY) {
    if (tables->cmap) return encoding;
  } else if (encoding == PDW_FONT_ENCODING_BUILTIN) {
    if (symbol) {
      entry->flags |= PDW_FONT_FLAG_SYMBOLIC;
      return encoding;
    }
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "font %s: encoding changed to fit the font", name);
    return unicode ? 0 : 1;
  } else if (encoding == PDW_FONT_ENCODING_INSTALLED) {
    if (symbol) {
      entry->flags |= PDW_FONT_FLAG_SYMBOLIC;
      return PDW_FONT_ENCODING_BUILTIN;
    }
    if (unicode) return 0;
  } else if (encoding == 0) {
    if (symbol) {
      entry->flags |= PDW_FONT_FLAG_SYMBOLIC;
      pdw_signal_error(ctx, PDW_ERR_LIMIT, "font %s: encoding changed to fit the font", name);
      return PDW_FONT_ENCODING_BUILTIN;
    }
    if (unicode) return encoding;
  } else if (encoding == 1) {
    if (tables->cmap_mac) return encoding;
  } else if (tables->cmap) {
    return encoding;
  }
  pdw_signal_error(ctx, PDW_ERR_STATE, "font %s has no character map for the encoding", name);
  return PDW_ENCODING_LOAD_FAILED;
}

// The descriptor values, scaled to 1000 units per em.
void set_truetype_metrics(PdwFontEntry* entry) {
  const PdwTrueTypeTables* t = entry->tables;
  float weight = t->os2->weight_class * 0.015384615f;
  entry->stem_v = (int32_t)(weight * weight + 50);
  entry->italic_angle = t->post->italic_angle;
  entry->fixed_pitch = t->post->is_fixed_pitch != 0;
  entry->bbox[0] = (float)pdw_scale_to_1000(t, t->head->x_min);
  entry->bbox[1] = (float)pdw_scale_to_1000(t, t->head->y_min);
  entry->bbox[2] = (float)pdw_scale_to_1000(t, t->head->x_max);
  entry->bbox[3] = (float)pdw_scale_to_1000(t, t->head->y_max);
  entry->underline_position = pdw_scale_to_1000(t, t->post->underline_position);
  entry->underline_thickness = pdw_scale_to_1000(t, t->post->underline_thickness);
  entry->cap_height = t->os2->cap_height ? pdw_scale_to_1000(t, t->os2->cap_height) : 666;
  entry->x_height = pdw_scale_to_1000(t, t->os2->x_height);
  entry->ascent = pdw_scale_to_1000(t, t->os2->typo_ascender);
  entry->descent = pdw_scale_to_1000(t, t->os2->typo_descender);
}

// The 256 widths: through the Macintosh map in its encoding, else through
// the Windows map (a symbol font's characters in its private range, other
// fonts' by the encoding's Unicode values). Result 0 without memory.
int set_truetype_widths(PdwContext* ctx, PdwFontEntry* entry) {
  const PdwTrueTypeTables* t = entry->tables;
  int32_t encoding = entry->encoding;
  const uint16_t* unicode = NULL;
  int symbolic = (entry->flags & PDW_FONT_FLAG_SYMBOLIC) != 0;
  if (encoding != 1 && !symbolic) {
    PdwEncoding* slot = pdw_encoding_at(ctx, encoding >= 0 ? encoding : 0);
    if (!slot || !(unicode = slot_unicode(ctx, slot))) return 0;
  }
  for (int code = 0; code < 256; code++) {
    uint32_t glyph;
    if (encoding == 1)
      glyph = t->cmap_mac->glyphs[code];
    else if (symbolic)
      glyph = pdw_cmap_glyph_index(t, (t->os2->first_char_index & 0xFF00u) + (uint32_t)code);
    else
      glyph = pdw_cmap_glyph_index(t, unicode[code]);
    entry->widths[code] = pdw_glyph_width(t, glyph);
  }
  return 1;
}

// The names: the PostScript name (or the full name when the font has
// none), with spaces and other bytes a name cannot hold kept as they are
// (the object writers escape them).
int set_truetype_names(PdwContext* ctx, PdwFontEntry* entry) {
  const PdwTrueTypeTables* t = entry->tables;
  const char* postscript = t->names[PDW_NAME_POSTSCRIPT];
  if (!postscript || !*postscript) postscript = t->names[PDW_NAME_FULL];
  entry->postscript_name = pdw_strdup_bytes(ctx, postscript);
  entry->encoding_scheme = pdw_strdup_bytes(
      ctx, t->cmap && t->cmap->encoding_id == 1 ? PDW_SCHEME_STANDARD : PDW_SCHEME_FONT_SPECIFIC);
  return entry->postscript_name && entry->encoding_scheme;
}

// Refuses the load: frees what the entry took, reports nothing more.
int refuse_truetype(PdwContext* ctx, PdwFontEntry* entry) {
  pdw_free_truetype_data(ctx, entry->tables);
  entry->tables = NULL;
  pdw_free(ctx, entry->font_data);
  entry->font_data = NULL;
  entry->font_data_size = 0;
  return 0;
}

}  // namespace

int pdw_fill_truetype_entry(PdwContext* ctx, PdwFontEntry* entry, const char* name,
                            int32_t encoding, int32_t embed) {
  PdwTrueTypeTables* t = (PdwTrueTypeTables*)pdw_alloc_zeroed(ctx, sizeof(PdwTrueTypeTables), NULL);
  if (!t) return refuse_truetype(ctx, entry);
  entry->tables = t;
  if (!pdw_read_truetype_tables(ctx, entry->font_data, entry->font_data_size, name, t))
    return refuse_truetype(ctx, entry);
  if (t->cff_length) {
    entry->type = PDW_FONT_OPENTYPE_CFF;
    entry->program_offset = t->cff_offset;
    entry->program_length = t->cff_length;
    if (pdw_cff_is_cid_keyed(entry->font_data + t->cff_offset, t->cff_length)) {
      pdw_signal_error(ctx, PDW_ERR_STATE, "font %s: CID-keyed CFF outlines are not supported",
                       name);
      return refuse_truetype(ctx, entry);
    }
  } else {
    entry->type = PDW_FONT_TRUETYPE;
  }
  entry->metric_count = 256;
  if (!t->cmap && !t->cmap_mac) {
    pdw_signal_error(ctx, PDW_ERR_IO, "font %s has no usable character map", name);
    return refuse_truetype(ctx, entry);
  }
  entry->charset = pdw_truetype_charset(t, entry->font_data);
  int two_byte = encoding == PDW_FONT_ENCODING_IDENTITY || pdw_charset_is_cjk(entry->charset);
  if (embed && two_byte && entry->type != PDW_FONT_TRUETYPE) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "font %s: only TrueType outlines can be subset", name);
    return refuse_truetype(ctx, entry);
  }
  int32_t fitted = fit_encoding(ctx, entry, name, encoding);
  if (fitted == PDW_ENCODING_LOAD_FAILED) return refuse_truetype(ctx, entry);
  if (embed && (t->os2->fs_type & 0x000F) == PDW_FSTYPE_RESTRICTED) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "font %s may not be embedded", name);
    return refuse_truetype(ctx, entry);
  }
  entry->encoding = fitted;
  set_truetype_metrics(entry);
  if (!set_truetype_names(ctx, entry) || !set_truetype_widths(ctx, entry))
    return refuse_truetype(ctx, entry);
  return 1;
}

int pdw_read_truetype_file(PdwContext* ctx, const char* path, const char* name, PdwFontEntry* entry,
                           int32_t encoding, int32_t embed) {
  pdw_reset_font_entry(ctx, entry);
  // The entry keeps the name it was asked for, so that asking again finds it.
  if (!(entry->name = pdw_strdup_bytes(ctx, name))) return 0;
  if (!path) {
    if (!pdw_fetch_font_data_gdi(ctx, name, entry)) return 0;
  } else {
    FILE* file = NULL;
    int opened = pdw_open_regular_file(ctx, path, "rb", &file);
    if (opened != PDW_FILE_OPENED) {
      if (opened == PDW_FILE_NOT_OPENED) pdw_signal_error(ctx, PDW_ERR_IO, "cannot open %s", path);
      return 0;
    }
    size_t size = 0;
    unsigned char* data = NULL;
    int read = pdw_read_whole_file(ctx, file, path, &data, &size);
    fclose(file);
    if (read != PDW_READ_DONE || size == 0) {
      pdw_free(ctx, data);
      if (read != PDW_READ_NO_MEMORY) pdw_signal_error(ctx, PDW_ERR_IO, "cannot read %s", path);
      return 0;
    }
    entry->font_data = data;
    entry->font_data_size = size;
  }
  return pdw_fill_truetype_entry(ctx, entry, name, encoding, embed);
}

int pdw_load_truetype_font(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding,
                           const char* path, int32_t embed) {
  if (!pdw_read_truetype_file(ctx, path, name, entry, encoding, embed)) return 0;
  pdw_compute_font_flags(ctx, entry);
  return 1;
}
