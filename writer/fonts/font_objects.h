// Font objects and font resources: the font entries of the page's font
// resource dictionary (written for a new page, merged into an existing
// one), and, once after the last page, the font objects: Type 1 fonts
// (short form for the standard fonts, else with widths, descriptor and
// optionally the embedded program read from a PFA or PFB file), encodings
// with differences, and Type0 fonts with CID-keyed descendants.
#ifndef SHEAF_WRITER_FONTS_FONT_OBJECTS_H
#define SHEAF_WRITER_FONTS_FONT_OBJECTS_H

#include <stddef.h>
#include <stdint.h>

#include "writer/core/text_buffer.h"

struct PdwContext;
struct PdwCollection;
struct PdwEncoding;
struct PdwFontEntry;

// The key of a page's font resources.
#define PDW_FONT_RESOURCE_KEY "/Font"
// The line that starts the encrypted part of a Type 1 program, and the
// trailer that ends it: 512 zeros and the closing operator.
#define PDW_TYPE1_EEXEC "currentfile eexec"
#define PDW_TYPE1_TRAILER_ZEROS 512
#define PDW_TYPE1_CLEARTOMARK "cleartomark"
// A PFB file is a run of segments, each a marker byte, a type and (except
// for the end) a 4-byte little-endian length.
#define PDW_PFB_MARKER 0x80
#define PDW_PFB_ASCII 1
#define PDW_PFB_BINARY 2
#define PDW_PFB_END 3
// The glyph name of codes that an encoding leaves without one.
#define PDW_UNDEFINED_GLYPH ".notdef"

// Parts of a Type 1 program.
#define PDW_TYPE1_CLEAR_TEXT 0
#define PDW_TYPE1_BINARY 1
#define PDW_TYPE1_TRAILER 2

// A Type 1 program as it is embedded: the clear text, the binary (eexec
// encrypted) part and the trailer, one after the other.
struct PdwType1Program {
  PdwText bytes;
  size_t lengths[3];  // by part
};

// Page resources: the "/Font << ... >> " entry of the fonts used on the
// page (nothing when none is), clearing their used marks.
void pdw_write_font_resources(PdwContext* ctx);
// Adds the fonts used on the page to an existing resource dictionary held
// as text (its font dictionary inline, indirect or new; an indirect one is
// written again as a new version of its object). Result 1, or 0 when the
// text could not be merged (the marks then stay).
int pdw_merge_font_resources(PdwContext* ctx, PdwText* resources);

// Document end: every font of the table, by type. pdw_write_fonts_with_font_files
// is the dispatch of an appended update (TrueType and OpenType entries go to
// the writer that embeds font files).
void pdw_write_fonts(PdwContext* ctx);
void pdw_write_fonts_with_font_files(PdwContext* ctx);
// The fonts of the document being ended, through the dispatch its writing
// mode needs (the entry of the concern table).
void pdw_write_document_fonts(PdwContext* ctx);
void pdw_write_type1_font(PdwContext* ctx, PdwFontEntry* entry);
void pdw_write_cid_font(PdwContext* ctx, PdwFontEntry* entry);
// A font descriptor under number (local); font_file the local number of the
// embedded program, or -1.
void pdw_write_font_descriptor(PdwContext* ctx, const PdwFontEntry* entry, int32_t number,
                               int32_t font_file);
// Pieces of the simple fonts' dictionaries: "/Name " (escaped), the 256
// widths, the encoding entry (the encoding's PDF name, or a reference to
// encoding_number, local); and the flush after a font when pages are
// flushed too.
void pdw_write_font_name(PdwContext* ctx, const char* name);
void pdw_write_widths(PdwContext* ctx, const int32_t widths[256]);
void pdw_write_encoding_entry(PdwContext* ctx, const PdwEncoding* encoding,
                              int32_t encoding_number);
void pdw_flush_after_font(PdwContext* ctx);
// The /CIDSystemInfo entry of a descendant font (local number descendant):
// literal strings, or hexadecimal strings encrypted for the descendant.
void pdw_write_cid_system_info(PdwContext* ctx, const PdwCollection* collection,
                               int32_t descendant);
// An encoding object with the differences of all 256 codes. With
// standard_glyphs 1 (a standard text font in a code page's encoding) each
// code names the glyph that pdw_core_code_glyph gives.
void pdw_write_encoding_object(PdwContext* ctx, const PdwEncoding* encoding, int32_t number,
                               int standard_glyphs);

// The writers of TrueType and OpenType entries: for new files and parsed
// documents, and for appended updates (the same shapes, truetype_fonts.h).
void pdw_write_system_font(PdwContext* ctx, PdwFontEntry* entry);
void pdw_write_truetype_file_font(PdwContext* ctx, PdwFontEntry* entry);
// The PDF version (times ten) that the objects of a loaded entry need,
// embedded or not: a TrueType font 1.1 (its program, /FontFile2, too), a
// CFF program (/FontFile3) and a font shown through two-byte codes (/Type0,
// /ToUnicode) 1.2, the CJK font's predefined CMap its own; others 1.0.
int32_t pdw_font_entry_version(const PdwFontEntry* entry, int32_t embed);

// Type 1 programs. pdw_read_type1_program reads the file named path: PFB
// when it starts with the segment marker, else the text form (the binary
// part in hexadecimal or as raw bytes). Result 1, or 0 after reporting a
// file that cannot be read or is not a Type 1 program (code 2); the
// program then holds nothing.
int pdw_read_type1_program(PdwContext* ctx, const char* path, PdwType1Program* program);
int pdw_read_type1_pfa(PdwContext* ctx, const unsigned char* data, size_t size,
                       PdwType1Program* program, const char* path);
int pdw_read_type1_pfb(PdwContext* ctx, const unsigned char* data, size_t size,
                       PdwType1Program* program, const char* path);
void pdw_free_type1_program(PdwContext* ctx, PdwType1Program* program);

#endif  // SHEAF_WRITER_FONTS_FONT_OBJECTS_H
