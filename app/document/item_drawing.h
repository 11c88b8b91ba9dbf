// What the drawings of page items share: the font of an item by name, and
// an item's Windows colour value set as an RGB colour.
#ifndef SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
#define SHEAF_APP_DOCUMENT_ITEM_DRAWING_H

struct PdwContext;

// The font of an item: a standard font through the font table (in the
// page defaults' encoding), any other name among the installed fonts. -1
// when it cannot be had (also for a null or empty name).
int item_font(PdwContext* writer, const char* name);

// Sets the colour which (PDW_COLOR_KEY_*) to colour, a Windows colour value
// 0x00BBGGRR, in the RGB space.
void set_item_color(PdwContext* writer, const char* which, int colour);

#endif  // SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
