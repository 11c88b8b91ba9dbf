// Installed fonts as the font lookup reaches them. The system's fonts are
// not read yet: every request for an installed face finds nothing (the
// lookup goes on to its next source). Their real definitions replace this
// file.
#include "writer/core/context.h"

// The whole font of an installed face.
int pdw_fetch_font_data_gdi(PdwContext*, const char*, PdwFontEntry*) {
  return 0;
}

// An installed font for pdw_load_system_font.
int pdw_load_installed_font(PdwContext*, PdwFontEntry*, const char*, int32_t) {
  return 0;
}
