// Metrics of Type 1 fonts: the AFM reader (Adobe Font Metrics, text) and
// the PFM reader (Printer Font Metrics, the Windows binary format). Both
// fill a font entry: descriptor values, the 256 widths in the requested (or
// the font's own) encoding, and the descriptor flags.
#ifndef SHEAF_WRITER_FONTS_FONT_METRICS_H
#define SHEAF_WRITER_FONTS_FONT_METRICS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct PdwContext;
struct PdwFontEntry;

// AFM tokens and rest-of-line values longer than this less one are cut
// there; the rest of them is skipped.
#define PDW_AFM_TOKEN_SIZE 4096

// The 10 bytes at this offset of a PFM file name its device.
#define PDW_PFM_DEVICE_OFFSET 199
#define PDW_PFM_DEVICE "PostScript"
// A PFM file holds at least the fixed header up to the device name.
#define PDW_PFM_MIN_SIZE 209

// Both loaders start from the entry's defaults (pdw_reset_font_entry): the
// entry must own nothing then.
//
// Fills the entry from an AFM file. Result 1 when the entry was filled
// (also after a parse error, reported with code 3, or a font name that
// differs from font_name, code 11); 0 when the file cannot be opened, or
// memory for what it holds cannot be had (reported, code 1).
int pdw_load_afm_font(PdwContext* ctx, PdwFontEntry* entry, const char* font_name, int32_t encoding,
                      const char* path);
// Fills the entry from a PFM file. Result 1 when the entry was filled; 0
// when the file cannot be opened or fails its checks (code 3). The entry
// keeps the encoding of the font's character set (code 11 when the request
// differs).
int pdw_load_pfm_font(PdwContext* ctx, PdwFontEntry* entry, const char* font_name, int32_t encoding,
                      const char* path);

// Internal: parse an open file into the entry; 1 or 0 (the PFM parser -1
// when memory cannot be had for the file, reported).
int pdw_parse_afm(PdwContext* ctx, FILE* file, PdwFontEntry* entry);
int pdw_parse_pfm(PdwContext* ctx, FILE* file, PdwFontEntry* entry, const char* path);

#endif  // SHEAF_WRITER_FONTS_FONT_METRICS_H
