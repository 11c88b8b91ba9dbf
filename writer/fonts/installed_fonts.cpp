// Installed fonts: a face of the system found by its name through the
// platform layer, its whole font taken into the entry (a member of a
// collection as a font of its own) and then read like a font file.
#include <string.h>

#include "platform/installed_fonts.h"
#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Face names of this many characters or more are refused before any lookup.
#define PDW_FACE_NAME_LIMIT 32

namespace {

// The whole font of the installed face of that name into the entry's font
// data; substitutes 1 also takes a stand-in that the font configuration
// names for it (reported, code 11). Result 1 when the entry holds it; 0
// also when the platform's lookup had no memory (counted as a refused
// allocation, which the font lookup reports).
int fetch_installed_font(PdwContext* ctx, const char* face_name, PdwFontEntry* entry,
                         int substitutes) {
  if (strlen(face_name) >= PDW_FACE_NAME_LIMIT) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "face name %s is too long", face_name);
    return 0;
  }
  // No bold or italic is asked for: the name alone chooses the face.
  InstalledFace face;
  int match = kFaceNotFound;
  long size = 0;
  if (!pdw_run_allocating(ctx, [&] {
        match = find_installed_face(face_name, false, false, substitutes != 0, face);
        if (match != kFaceNotFound) size = installed_font_data(face, 0, 0, NULL, 0);
      }))
    return 0;
  if (match == kFaceNotFound || size <= 9) return 0;
  unsigned char* data = (unsigned char*)pdw_alloc(ctx, (size_t)size);
  if (!data) return 0;
  long copied = 0;
  if (!pdw_run_allocating(ctx,
                          [&] { copied = installed_font_data(face, 0, 0, data, (size_t)size); })) {
    pdw_free(ctx, data);
    return 0;
  }
  uint32_t sfnt = 0;
  if (copied == size)
    sfnt = (uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 | (uint32_t)data[2] << 8 | data[3];
  // TrueType or CFF outlines; anything else is refused.
  if (sfnt != PDW_SFNT_TRUETYPE && sfnt != PDW_SFNT_OPENTYPE) {
    pdw_free(ctx, data);
    return 0;
  }
  if (match == kFaceSubstitute)
    pdw_signal_error(ctx, PDW_ERR_LIMIT, "font %s: the installed %s stands in for it", face_name,
                     face.family.c_str());
  entry->font_data = data;
  entry->font_data_size = (size_t)size;
  return 1;
}

}  // namespace

// The font lookup's installed source: exact names alone, so that a name
// the configuration or the standard fonts serve is not taken by a stand-in.
int pdw_fetch_font_data_gdi(PdwContext* ctx, const char* face_name, PdwFontEntry* entry) {
  return fetch_installed_font(ctx, face_name, entry, 0);
}

int pdw_load_installed_font(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t embed) {
  pdw_reset_font_entry(ctx, entry);
  if (!(entry->name = pdw_strdup_bytes(ctx, name))) return 0;
  if (!fetch_installed_font(ctx, name, entry, 1) ||
      !pdw_fill_truetype_entry(ctx, entry, name, PDW_FONT_ENCODING_INSTALLED, embed))
    return 0;
  pdw_compute_font_flags(ctx, entry);
  return 1;
}
