// Encodings: the context's 128 encoding slots, the three built-in encodings
// in slots 0, 1 and 2, and encoding files loaded into the other slots.
//
// An encoding file lists either Unicode values or glyph names, one code a
// line, with comments and continuation lines as in the resource
// configuration (resource_config.h):
//   0x20AC 0x80      (or "0x20AC 128"): Unicode value, code
//   Euro 0x80        (or "Euro 128"):   glyph name, code
// The first line that scans as "0x<hex>" makes it a Unicode file.
#ifndef SHEAF_WRITER_FONTS_ENCODINGS_H
#define SHEAF_WRITER_FONTS_ENCODINGS_H

#include <stddef.h>
#include <stdint.h>

#include "writer/pdw.h"

#define PDW_ENCODING_SLOTS 128
#define PDW_BUILTIN_ENCODINGS 3
#define PDW_ENCODING_LOAD_FAILED (-3)

struct PdwEncoding {
  const char* name;      // the name the encoding is known by
  const char* pdf_name;  // predefined PDF encoding name, or null; never owned
  // 256 Unicode values, or null (a glyph-name file: filled when a TrueType
  // font uses it).
  const uint16_t* unicode;
  const char* glyph_names[256];  // each null or a text
  // 1: built from the characters of a code page (pdw_code_page_encoding),
  // which the standard text fonts are measured in by glyph name.
  int32_t code_page;
};
// Loaded encodings own their name, Unicode table and glyph names; the
// built-in ones are constants shared by every context and never freed.

// Encodings: slots 0..2 always hold the built-in encodings,
// slots 3..127 loaded encodings or null.
struct PdwEncodingSlots {
  PdwEncoding* slots[PDW_ENCODING_SLOTS];
};

// Slot 0 "WinAnsi" (/WinAnsiEncoding), slot 1 "MacRoman"
// (/MacRomanEncoding), slot 2 "EBCDIC" (code page 1047, written as an
// encoding with differences). Generated: builtin_encodings.cpp.
extern PdwEncoding pdw_builtin_encodings[PDW_BUILTIN_ENCODINGS];

// Frees the loaded encodings and puts the built-in ones into slots 0..2.
void pdw_reset_encodings(PdwContext* ctx);
// Frees the loaded encodings (slots 3..127) and clears their slots.
void pdw_free_encodings(PdwContext* ctx);
// Frees one loaded encoding record; built-in encodings are left alone.
void pdw_free_encoding(PdwContext* ctx, PdwEncoding* encoding);

// pdw_load_encoding_file (writer/pdw.h): the slot, or
// PDW_ENCODING_LOAD_FAILED when no slot is free (code 10), the file cannot
// be opened (code 2 with the path) or a line is bad (code 2 with the line
// number and path).

// The encoding in a slot; null for an empty slot or an index outside 0..127.
PdwEncoding* pdw_encoding_at(PdwContext* ctx, int32_t index);
// The first free slot for the encoding of that name, or
// PDW_ENCODING_LOAD_FAILED when all are taken (code 10).
int32_t pdw_free_encoding_slot(PdwContext* ctx, const char* name);

// The slot of the encoding of an 8-bit code page that iconv knows, named
// after it: built into the first free slot on first need, each code's glyph
// name found from the code's character through the glyph-name tables
// (codes that the code page leaves undefined, and characters without a
// name, get none). PDW_ENCODING_LOAD_FAILED when iconv knows no such code
// page, no slot is free (code 10) or memory runs out.
int32_t pdw_code_page_encoding(PdwContext* ctx, const char* code_page);

#endif  // SHEAF_WRITER_FONTS_ENCODINGS_H
