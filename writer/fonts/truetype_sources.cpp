// The TrueType and OpenType loaders and writers as the font lookup and the
// font dispatch reach them. They are not built yet: every request finds
// nothing (the lookup goes on to its next source), and an entry of such a
// type could only come out as a null object. Their real definitions
// replace this file.
#include "writer/core/context.h"

// A TrueType or OpenType font file, or the installed font of that name.
int pdw_load_truetype_font(PdwContext*, PdwFontEntry*, const char*, int32_t, const char*, int32_t) {
  return 0;
}

// An installed font for pdw_load_system_font.
int pdw_load_installed_font(PdwContext*, PdwFontEntry*, const char*, int32_t) {
  return 0;
}

// Writes a null object in place of a font that has no writer yet (code 10).
static void pdw_write_unwritable_font(PdwContext* ctx, PdwFontEntry* entry) {
  pdw_signal_error(ctx, PDW_ERR_FORMAT, "no writer for font %s", entry->name);
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx, " null endobj ");
}

// A TrueType or OpenType font of a new file or a parsed document's update.
void pdw_write_system_font(PdwContext* ctx, PdwFontEntry* entry) {
  pdw_write_unwritable_font(ctx, entry);
}

// A TrueType or OpenType font of an appended update.
void pdw_write_truetype_file_font(PdwContext* ctx, PdwFontEntry* entry) {
  pdw_write_unwritable_font(ctx, entry);
}
