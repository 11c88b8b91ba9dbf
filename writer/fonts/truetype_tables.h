// TrueType and OpenType fonts held in memory: the tables that the writer
// reads from a font (big-endian in the font, host order here), the reader
// that takes them out of the whole font's bytes with every offset, length
// and count checked against the data's size, and the lookups over them
// (glyph of a character, advance width of a glyph).
//
// A font file and an installed face both end up as the whole font in the
// entry's font data; the table block refers into those bytes (loca, hmtx
// and the character maps are converted, the tables copied into a subset
// are located by offset and length).
#ifndef SHEAF_WRITER_FONTS_TRUETYPE_TABLES_H
#define SHEAF_WRITER_FONTS_TRUETYPE_TABLES_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;
struct PdwFontEntry;

// Table tags as 32-bit values of their four bytes in file order.
#define PDW_TAG(a, b, c, d) \
  (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
#define PDW_TAG_CMAP PDW_TAG('c', 'm', 'a', 'p')
#define PDW_TAG_HEAD PDW_TAG('h', 'e', 'a', 'd')
#define PDW_TAG_HHEA PDW_TAG('h', 'h', 'e', 'a')
#define PDW_TAG_MAXP PDW_TAG('m', 'a', 'x', 'p')
#define PDW_TAG_HMTX PDW_TAG('h', 'm', 't', 'x')
#define PDW_TAG_NAME PDW_TAG('n', 'a', 'm', 'e')
#define PDW_TAG_POST PDW_TAG('p', 'o', 's', 't')
#define PDW_TAG_OS2 PDW_TAG('O', 'S', '/', '2')
#define PDW_TAG_CFF PDW_TAG('C', 'F', 'F', ' ')
#define PDW_TAG_LOCA PDW_TAG('l', 'o', 'c', 'a')
#define PDW_TAG_GLYF PDW_TAG('g', 'l', 'y', 'f')
#define PDW_TAG_CVT PDW_TAG('c', 'v', 't', ' ')
#define PDW_TAG_FPGM PDW_TAG('f', 'p', 'g', 'm')
#define PDW_TAG_PREP PDW_TAG('p', 'r', 'e', 'p')

// The sfnt versions of fonts with TrueType and with CFF outlines.
#define PDW_SFNT_TRUETYPE 0x00010000u
#define PDW_SFNT_OPENTYPE PDW_TAG('O', 'T', 'T', 'O')

// Windows character sets of CJK fonts (as the system reports a face's).
#define PDW_CHARSET_ANSI 0
#define PDW_CHARSET_SHIFTJIS 128
#define PDW_CHARSET_HANGUL 129
#define PDW_CHARSET_GB2312 134
#define PDW_CHARSET_BIG5 136

// Name IDs kept: copyright .. PostScript name.
#define PDW_TRUETYPE_NAMES 7
#define PDW_NAME_FULL 4
#define PDW_NAME_POSTSCRIPT 6

// fsType of OS/2 that forbids embedding (restricted licence).
#define PDW_FSTYPE_RESTRICTED 2

// One entry of the table directory.
struct PdwTableRecord {
  uint32_t tag;
  uint32_t checksum;
  uint32_t offset;
  uint32_t length;
};

// The Windows character map (platform 3, encoding 0 symbol or 1 Unicode,
// format 4). The glyph index array holds glyph_id_count values.
struct PdwCmapFormat4 {
  uint16_t encoding_id;
  uint16_t format;
  uint16_t length;
  uint16_t language;
  uint16_t seg_count_x2;
  uint16_t search_range;
  uint16_t entry_selector;
  uint16_t range_shift;
  uint16_t* end_code;
  uint16_t* start_code;
  uint16_t* id_delta;
  uint16_t* id_range_offset;
  int32_t glyph_id_count;
  uint16_t* glyph_ids;  // null when the count is 0
};

// The Macintosh character map (platform 1, encoding 0, format 0 or 6): the
// glyph of each single-byte code (format 6: the low byte of its index).
struct PdwCmapMac {
  uint16_t format;
  uint16_t length;
  uint16_t language;
  uint8_t glyphs[256];
};

struct PdwHeadTable {
  uint32_t version;
  uint32_t revision;
  uint32_t checksum_adjustment;
  uint32_t magic;
  uint16_t flags;
  uint16_t units_per_em;
  uint32_t created[2];
  uint32_t modified[2];
  int16_t x_min, y_min, x_max, y_max;
  uint16_t mac_style;
  uint16_t lowest_rec_ppem;
  int16_t direction_hint;
  int16_t index_to_loc_format;
  int16_t glyph_data_format;
};

struct PdwHheaTable {
  uint32_t version;
  int16_t ascender, descender, line_gap;
  uint16_t advance_width_max;
  int16_t min_left_side_bearing, min_right_side_bearing, x_max_extent;
  int16_t caret_slope_rise, caret_slope_run, caret_offset;
  int16_t reserved[4];
  int16_t metric_data_format;
  uint16_t number_of_h_metrics;
};

// Version and the 14 counts that follow it, the number of glyphs first
// (a version 0.5 table of a CFF font has that count alone; the others 0).
struct PdwMaxpTable {
  uint32_t version;
  uint16_t values[14];
};
#define PDW_MAXP_NUM_GLYPHS 0

struct PdwPostTable {
  uint32_t version;
  float italic_angle;
  int16_t underline_position;
  int16_t underline_thickness;
  uint32_t is_fixed_pitch;
  uint32_t min_mem_type42, max_mem_type42, min_mem_type1, max_mem_type1;
};

// OS/2 fields by the table's version; fields a version lacks are 0.
struct PdwOs2Table {
  uint16_t version;
  int16_t avg_char_width;
  uint16_t weight_class, width_class;
  uint16_t fs_type;
  int16_t subscript_x_size, subscript_y_size, subscript_x_offset, subscript_y_offset;
  int16_t superscript_x_size, superscript_y_size, superscript_x_offset, superscript_y_offset;
  int16_t strikeout_size, strikeout_position;
  int16_t family_class;
  uint8_t panose[10];
  uint32_t unicode_range[4];
  uint8_t vendor_id[4];
  uint16_t selection, first_char_index, last_char_index;
  int16_t typo_ascender, typo_descender, typo_line_gap;
  uint16_t win_ascent, win_descent;
  uint32_t code_page_range[2];   // version 1 on
  int16_t x_height, cap_height;  // version 2 on
  uint16_t default_char, break_char, max_context;
};

// The tables of one font. Every pointer is owned by the block and null
// until its table was read; raw tables are offset and length in the data.
struct PdwTrueTypeTables {
  char face_name[32];  // installed faces: the name the face was asked for
  uint32_t sfnt_version;
  uint16_t num_tables, search_range, entry_selector, range_shift;
  PdwTableRecord* directory;
  PdwCmapFormat4* cmap;  // the Windows subtable
  PdwCmapMac* cmap_mac;
  PdwHeadTable* head;
  PdwHheaTable* hhea;
  PdwMaxpTable* maxp;
  // hmtx: number_of_h_metrics pairs, then the trailing side bearings of
  // the glyphs past them (num_glyphs - number_of_h_metrics, null if none).
  uint16_t* advance_widths;
  int16_t* left_side_bearings;
  int16_t* trailing_bearings;
  int32_t trailing_count;
  char* names[PDW_TRUETYPE_NAMES];  // 8-bit texts, null where none was taken
  PdwPostTable* post;
  PdwOs2Table* os2;
  // loca as 32-bit offsets into glyf (num_glyphs + 1), TrueType outlines only.
  uint32_t* loca;
  int32_t loca_count;
  // CFF program of an OpenType font; offset 0 and length 0 when none.
  uint32_t cff_offset, cff_length;
};

// Reads the tables of a whole font held in data (size bytes): the table
// directory, then cmap, head, hhea, maxp, hmtx, name, post and OS/2 (all
// required), loca (required with glyf), and where the CFF table lies.
// name labels reports. Result 1, or 0 after reporting (code 2) a truncated
// or malformed font or a missing table; the block then holds only what was
// read and is freed by pdw_free_truetype_data.
int pdw_read_truetype_tables(PdwContext* ctx, const unsigned char* data, size_t size,
                             const char* name, PdwTrueTypeTables* tables);
// Frees the block and everything it holds; null is accepted.
void pdw_free_truetype_data(PdwContext* ctx, PdwTrueTypeTables* tables);
// The first directory entry with that tag, or null.
const PdwTableRecord* pdw_find_table(const PdwTrueTypeTables* tables, uint32_t tag);

// The glyph of a character through the Windows subtable; 0 for none.
uint16_t pdw_cmap_glyph_index(const PdwTrueTypeTables* tables, uint32_t code);
// The glyph of a Unicode value as text is shown with it: the Windows
// subtable's glyph, for a symbol font the glyph of the character in the
// font's private range.
uint16_t pdw_unicode_glyph(const PdwTrueTypeTables* tables, uint32_t unicode);
// The advance width of a glyph in 1/1000 em, truncated (a glyph past the
// long metrics takes the last advance).
int32_t pdw_glyph_width(const PdwTrueTypeTables* tables, uint32_t glyph);
// The value scaled to 1000 units per em, rounded half away from zero.
int32_t pdw_scale_to_1000(const PdwTrueTypeTables* tables, int32_t value);

// The CJK character set that the OS/2 code-page ranges claim, chosen as
// the system chooses an installed face's (charset_from_code_pages) with
// the languages of the name table in the whole font at data; else
// PDW_CHARSET_ANSI (also for a font without OS/2 code pages).
uint8_t pdw_truetype_charset(const PdwTrueTypeTables* tables, const unsigned char* data);
// 1 for the four CJK character sets.
int pdw_charset_is_cjk(uint8_t charset);

// 1 when the CFF program at data is CID-keyed (its top dictionary has the
// registry-ordering-supplement operator); 0 when it is not or cannot be read.
int pdw_cff_is_cid_keyed(const unsigned char* data, size_t size);

#endif  // SHEAF_WRITER_FONTS_TRUETYPE_TABLES_H
