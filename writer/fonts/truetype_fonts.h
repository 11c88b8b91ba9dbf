// TrueType and OpenType fonts as font entries: loading a font file (or an
// installed face's whole font) into an entry, the four shapes its objects
// take at document end, the subset program of a font shown through
// two-byte codes, and the text of such a font: each character shown gets
// the next code of the font, recorded as a pair {glyph, Unicode value}.
#ifndef SHEAF_WRITER_FONTS_TRUETYPE_FONTS_H
#define SHEAF_WRITER_FONTS_TRUETYPE_FONTS_H

#include <stddef.h>
#include <stdint.h>

#include "writer/fonts/truetype_tables.h"

struct PdwContext;
struct PdwFontEntry;
struct PdwText;

// The encoding name that asks, with embed 1, for a TrueType font shown
// through two-byte codes (a /Type0 /Identity-H font with a subset).
#define PDW_ENCODING_IDENTITY_NAME "Identity-H"
// The subset prefix of every subset font's name is six capital letters.
#define PDW_SUBSET_TAG_LENGTH 6
// ToUnicode CMaps and /W arrays list at most this many entries a block.
#define PDW_TOUNICODE_BLOCK 100

// Loads the font file at path (null: the installed face of that name)
// into the entry in encoding (a slot, PDW_FONT_ENCODING_BUILTIN or
// PDW_FONT_ENCODING_IDENTITY), then adds the descriptor flags. Result 1
// when the entry was filled; 0 after reporting why not (code 2: the file
// cannot be read or is malformed; 3: no character map for the encoding,
// embedding forbidden or impossible). Code 11 reports an encoding changed
// to fit the font. (Declared in font_table.h as the lookup reaches it.)
int pdw_read_truetype_file(PdwContext* ctx, const char* path, const char* name, PdwFontEntry* entry,
                           int32_t encoding, int32_t embed);
// The whole font of the installed face of that exact name into the entry's
// font data (code 9: a face name of 32 characters or more). Result 1 when
// the entry holds it.
int pdw_fetch_font_data_gdi(PdwContext* ctx, const char* face, PdwFontEntry* entry);
// Fills the entry from the whole font in its font data (the entry's name
// set): tables, type, names, metrics, widths, character set. Result 1, or
// 0 after reporting.
int pdw_fill_truetype_entry(PdwContext* ctx, PdwFontEntry* entry, const char* name,
                            int32_t encoding, int32_t embed);

// 1 when text shown in the font is UTF-8 that becomes two-byte codes (an
// embedded TrueType font asked for with Identity-H, or an embedded CJK one).
int pdw_font_shows_unicode(const PdwFontEntry* entry);
// Appends to codes the two-byte codes of the UTF-8 text (each character
// not met before becomes the font's next pair). Result 1, or 0 when memory
// runs out or the font has no more codes (code 9).
int pdw_encode_unicode_text(PdwContext* ctx, PdwFontEntry* entry, const char* text, size_t length,
                            PdwText* codes);
// The width of the UTF-8 text in 1/1000 em (sum of its glyphs' advances),
// and the count of its characters in *count.
int64_t pdw_unicode_text_width(const PdwFontEntry* entry, const char* text, size_t length,
                               size_t* count);

// The four shapes (the dispatcher pdw_write_system_font is in font_objects.h).
void pdw_write_truetype_simple_font(PdwContext* ctx, PdwFontEntry* entry);
void pdw_write_cjk_type0_font(PdwContext* ctx, PdwFontEntry* entry);
void pdw_write_embedded_truetype_font(PdwContext* ctx, PdwFontEntry* entry);
void pdw_write_identity_type0_font(PdwContext* ctx, PdwFontEntry* entry);
// The ToUnicode CMap stream of the entry's pairs under number (local).
void pdw_write_tounicode_cmap(PdwContext* ctx, const PdwFontEntry* entry, int32_t number);

// The subset program of the entry's pairs: glyph 0 (.notdef), then the
// glyph of each pair from 1, then the components of composite glyphs.
// pdw_build_truetype_subset makes it in program (cleared first). Result
// 1, or 0 after reporting a font whose glyphs cannot be read (code 2) or
// memory running out; program is then empty.
int pdw_build_truetype_subset(PdwContext* ctx, const PdwFontEntry* entry, PdwText* program);

#endif  // SHEAF_WRITER_FONTS_TRUETYPE_FONTS_H
