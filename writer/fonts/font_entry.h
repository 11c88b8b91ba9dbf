// The font entry: one record per font of the context's font table, filled
// by the metrics loaders (AFM, PFM, TrueType, installed fonts, the core and
// CID rows) and read by the font object writers.
#ifndef SHEAF_WRITER_FONTS_FONT_ENTRY_H
#define SHEAF_WRITER_FONTS_FONT_ENTRY_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;
struct PdwTrueTypeTables;

// Encoding schemes of Type 1 and TrueType fonts.
#define PDW_SCHEME_STANDARD "AdobeStandardEncoding"
#define PDW_SCHEME_FONT_SPECIFIC "FontSpecific"

// Font types.
#define PDW_FONT_TYPE1 0
#define PDW_FONT_OPENTYPE_CFF 1
#define PDW_FONT_TRUETYPE 2
#define PDW_FONT_MULTIPLE_MASTER 3
#define PDW_FONT_CID 6

// Encoding indices beside the slots 0..127.
#define PDW_FONT_ENCODING_BUILTIN (-1)
#define PDW_FONT_ENCODING_CID (-2)
// A TrueType font shown through two-byte codes of its own (Identity-H).
#define PDW_FONT_ENCODING_IDENTITY (-4)
// Asked of a TrueType loader for an installed font by name alone: the
// first built-in encoding (slot 0), or the font's own for a symbol font.
#define PDW_FONT_ENCODING_INSTALLED (-5)

// Font descriptor flags (the PDF values).
#define PDW_FONT_FLAG_FIXED_PITCH 0x1
#define PDW_FONT_FLAG_SERIF 0x2
#define PDW_FONT_FLAG_SYMBOLIC 0x4
#define PDW_FONT_FLAG_SCRIPT 0x8
#define PDW_FONT_FLAG_NONSYMBOLIC 0x20
#define PDW_FONT_FLAG_ITALIC 0x40
#define PDW_FONT_FLAG_SMALL_CAP 0x20000
#define PDW_FONT_FLAG_FORCE_BOLD 0x40000

// Markers in a font name that set the small-cap and force-bold flags.
#define PDW_FONT_SMALL_CAP_MARKER "Caps"
#define PDW_FONT_FORCE_BOLD_MARKER "Bold"

// A ligature of an AFM character metric: successor glyph, ligature glyph.
struct PdwAfmLigature {
  char* successor;
  char* ligature;
  PdwAfmLigature* next;
};

// One character metric of an AFM file.
struct PdwAfmCharMetric {
  int32_t code;  // -1 (or another value outside 0..255) for an unencoded glyph
  int32_t x_width;
  int32_t y_width;
  char* name;
  float bbox[4];              // llx lly urx ury
  PdwAfmLigature* ligatures;  // in file order
};

struct PdwFontEntry {
  char* name;
  int32_t encoding;  // slot 0..127, PDW_FONT_ENCODING_BUILTIN or _CID
  uint32_t used;     // 1 while the current page uses the font
  int32_t embed;     // 0 or 1, as requested at load
  char* font_file;   // the file whose bytes become the embedded program, or null
  uint32_t object_number;
  int32_t flags;  // PDW_FONT_FLAG_*
  int32_t type;   // PDW_FONT_TYPE1 ... PDW_FONT_CID
  char* postscript_name;
  char* encoding_scheme;  // a scheme name, or the CMap name of a CID-keyed font
  int32_t collection;     // character collection 0..4; 5 for other fonts
  float italic_angle;
  int32_t fixed_pitch;
  float bbox[4];  // llx lly urx ury, 1/1000 em
  int32_t underline_position;
  int32_t underline_thickness;
  int32_t cap_height;
  int32_t x_height;
  int32_t ascent;
  int32_t descent;
  int32_t stem_v;
  int32_t stem_h;
  int32_t metric_count;  // AFM character metrics; 256 for TrueType fonts
  PdwAfmCharMetric* metrics;
  // Kerning and composite data of AFM files: never kept (their sections are
  // skipped); freed with the entry when set.
  int32_t kern_pair_count;
  int32_t track_kern_count;
  int32_t composite_count;
  void* kern_pairs;
  void* track_kerns;
  void* composites;
  int32_t widths[256];  // advance width of each code, 1/1000 em
  size_t font_data_size;
  unsigned char* font_data;  // the whole font file (TrueType and OpenType)
  uint32_t program_offset;   // the embeddable program within the font data
  uint32_t program_length;
  // Installed fonts.
  PdwTrueTypeTables* tables;
  unsigned char* used_glyphs;  // 65535 bits
  int32_t pair_count;
  int32_t pair_capacity;
  int32_t* pairs;             // two values a pair: glyph, Unicode value
  uint16_t* pair_of_unicode;  // code of each BMP character met, 0 none
  uint8_t charset;
  int32_t installed_state[2];
};

// The defaults that every loader starts from. Embed flag, font file,
// object number and widths are kept; owned texts are not freed.
void pdw_reset_font_entry(PdwContext* ctx, PdwFontEntry* entry);
// Adds the descriptor flags that the entry's values imply (types 0..3).
void pdw_compute_font_flags(PdwContext* ctx, PdwFontEntry* entry);
// Frees what the entry owns (names, font file name, font data, used-glyph
// set, code pairs, AFM data) and clears those fields.
void pdw_free_font_entry(PdwContext* ctx, PdwFontEntry* entry);

#endif  // SHEAF_WRITER_FONTS_FONT_ENTRY_H
