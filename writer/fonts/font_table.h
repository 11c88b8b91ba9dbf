// The font table: every font that a document uses is an entry, addressed by
// its index, from its load to the end of the document. Fonts are found by
// name and encoding (pdw_find_font, writer/pdw.h): the standard fonts by
// their built-in metrics, CID-keyed CJK fonts by a predefined CMap, other
// fonts through the metrics and font files that the resource configuration
// names.
#ifndef SHEAF_WRITER_FONTS_FONT_TABLE_H
#define SHEAF_WRITER_FONTS_FONT_TABLE_H

#include <stdint.h>

struct PdwContext;
struct PdwFontEntry;

#define PDW_FONT_TABLE_CAPACITY 16

// The encoding name that asks for a font's own (built-in) encoding, and an
// alias of the name of encoding slot 0.
#define PDW_ENCODING_BUILTIN_KEYWORD "builtin"
#define PDW_ENCODING_ALIAS "1252"
#define PDW_ENCODING_ALIAS_NAME "WinAnsi"

// A name holding this marker names an instance of a multiple master font:
// the metrics loaders see the name cut right after "MM".
#define PDW_MULTIPLE_MASTER_MARKER "MM_"

// The used code pairs of an installed font start with this capacity.
#define PDW_FONT_PAIR_CAPACITY 1024
// Bits of the used-glyph set of an embedded installed font.
#define PDW_FONT_GLYPH_BITS 65535

// Fonts: the font table. Entries of a grown table
// keep their indices; slots past count are zero or free of owned data.
struct PdwFontTable {
  PdwFontEntry* entries;
  int32_t capacity;
  int32_t count;
};

// Document start: an empty table of PDW_FONT_TABLE_CAPACITY entries.
// Result 1, or 0 when memory runs out.
int pdw_init_font_table(PdwContext* ctx);
// Document end: frees every entry and the table.
void pdw_free_font_table(PdwContext* ctx);
// Makes room for one more entry (the capacity doubles when full). Result 1,
// or 0 when the table cannot grow.
int pdw_grow_font_table(PdwContext* ctx);
// The entry at index, or null for an index outside the table.
PdwFontEntry* pdw_font_at(PdwContext* ctx, int32_t index);

// What a metrics source of the lookup does: fills the entry for the name in
// the encoding (load: the resource configuration may be read for this
// lookup; embed as asked of pdw_find_font). Result 1 when the entry was
// filled; *file then names the file the source read, or stays null.
typedef int (*PdwFontSourceFn)(PdwContext* ctx, PdwFontEntry* entry, const char* name,
                               int32_t encoding, int32_t embed, int load, const char** file);

// The loaders of TrueType and OpenType fonts: a font file (path) or, with a
// null path, the installed font of that name; and the installed fonts that
// pdw_load_system_font asks for. Result 1 when the entry was filled.
int pdw_load_truetype_font(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t encoding,
                           const char* path, int32_t embed);
int pdw_load_installed_font(PdwContext* ctx, PdwFontEntry* entry, const char* name, int32_t embed);

#endif  // SHEAF_WRITER_FONTS_FONT_TABLE_H
