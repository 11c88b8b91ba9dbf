// What the drawings of page items share beyond the writer's text, line and
// image blocks: the font of an item by name.
#ifndef SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
#define SHEAF_APP_DOCUMENT_ITEM_DRAWING_H

struct PdwContext;

// The font of an item: a standard font through the font table (in the
// page defaults' encoding), any other name among the installed fonts. -1
// when it cannot be had (also for a null or empty name).
int item_font(PdwContext* writer, const char* name);

#endif  // SHEAF_APP_DOCUMENT_ITEM_DRAWING_H
