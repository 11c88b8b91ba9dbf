// Colour of a page's content: the fill and stroke colour of every save
// level in gray, RGB, CMYK, separation and pattern spaces, written only when
// they change; the document's colour-space and pattern tables, their
// resource entries and objects, and their merge into existing resources.
#ifndef SHEAF_WRITER_CONTENT_COLOR_H
#define SHEAF_WRITER_CONTENT_COLOR_H

#include <stdint.h>

#include "writer/core/text_buffer.h"

struct PdwContext;

// Colour space codes.
#define PDW_SPACE_GRAY 0
#define PDW_SPACE_RGB 1
#define PDW_SPACE_CMYK 2
#define PDW_SPACE_PATTERN 7
#define PDW_SPACE_SEPARATION 8

// Colour-space entry types (PDW_COLORSPACE_*) and the colour setters are in
// writer/pdw.h.
#include "writer/pdw.h"

// Pattern kinds.
#define PDW_PATTERN_COLORED 1
#define PDW_PATTERN_UNCOLORED 2

#define PDW_COLOR_TABLE_CAPACITY 4

// A colour: its space and up to four components. Gray: c[0]; RGB: c[0..2];
// CMYK: c[0..3]; separation: c[0] the tint, c[1] the colour-space index;
// pattern: c[0] the pattern index. Indexes are stored as exact floats.
struct PdwColor {
  int32_t space;
  float c[4];
};

// Bits of PdwColorState.pending.
#define PDW_COLOR_UNWRITTEN_FILL 1    // stored while it could not be written
#define PDW_COLOR_UNWRITTEN_STROKE 2  //
#define PDW_COLOR_STALE_FILL 4        // the content's colour differs from the stored one
#define PDW_COLOR_STALE_STROKE 8      //

// The colour state of one save level.
struct PdwColorState {
  PdwColor fill;
  PdwColor stroke;
  // A colour set inside a path (or with no content stream open) is stored
  // and written once the path is painted; the next setter call writes
  // whatever the stored colour is.
  int32_t pending;
};

struct PdwColorSpaceEntry {
  int32_t number;  // local object number
  int32_t used;    // used on the open page
  char* name;      // colorant of a separation (owned); null for a pattern space
  int32_t type;    // PDW_COLORSPACE_*
  PdwColor base;   // the fill colour current when the entry was added
};

struct PdwPatternEntry {
  int32_t number;  // local object number; -1 in a fresh slot
  int32_t kind;    // PDW_PATTERN_*
  int32_t used;    // used on the open page
};

// Colours: the colour-space and pattern tables.
struct PdwColorTables {
  PdwColorSpaceEntry* spaces;
  int32_t space_capacity;
  int32_t space_count;
  PdwPatternEntry* patterns;
  int32_t pattern_capacity;
  int32_t pattern_count;
};

// Writes the components of the current fill (fill not 0) or stroke colour.
void pdw_write_color_components(PdwContext* ctx, int fill);
// Fill and stroke black on the current level.
void pdw_reset_color_state(PdwContext* ctx);
// Writes the colours that were stored while they could not be written.
void pdw_write_pending_colors(PdwContext* ctx);

// Colour-space table (pdw_add_colorspace: writer/pdw.h).
int pdw_init_colorspace_table(PdwContext* ctx);
int pdw_grow_colorspace_table(PdwContext* ctx);
void pdw_free_colorspace_table(PdwContext* ctx);
// pdw_add_colorspace over a given base colour. A separation over a separation takes
// that one's base; a pattern colour space over a separation keeps it.
int32_t pdw_add_colorspace_based(PdwContext* ctx, int32_t type, const char* name,
                                 const PdwColor* base);
void pdw_write_colorspace_resource_dict(PdwContext* ctx);
void pdw_write_colorspace_objects(PdwContext* ctx);

// Pattern table.
int pdw_init_pattern_table(PdwContext* ctx);
void pdw_free_pattern_table(PdwContext* ctx);
void pdw_write_pattern_resources(PdwContext* ctx);

// The used entries of the colour-space table (pattern 0) or the pattern
// table as resource entries "/CS<tag><i> <n> 0 R " or "/P<tag><i> <n> 0 R ",
// appended to text, skipping names that skip already holds (null: none).
// Result the number of entries appended, or -1 when text could not grow.
int32_t pdw_append_used_color_entries(PdwContext* ctx, int pattern, PdwText* text,
                                      const char* skip);
// Clears the used flags of the colour-space (pattern 0) or pattern table.
void pdw_clear_used_color_entries(PdwContext* ctx, int pattern);

// Existing resource dictionaries: the entries used on the page are added to
// the dictionary that the first "<<" of resources opens (its /ColorSpace or
// /Pattern dictionary, inline or indirect, is extended or made). An
// indirect dictionary is written again as a new version of its object.
// Results 1, or 0 when the text could not be merged (the entries stay
// marked used).
int pdw_merge_colorspace_resources(PdwContext* ctx, PdwText* resources);
int pdw_merge_pattern_resources(PdwContext* ctx, PdwText* resources);
// Adds the used entries to the dictionary that the first "<<" of dict opens.
int pdw_merge_colorspace_dict_entries(PdwContext* ctx, PdwText* dict);
int pdw_merge_pattern_dict_entries(PdwContext* ctx, PdwText* dict);

#endif  // SHEAF_WRITER_CONTENT_COLOR_H
