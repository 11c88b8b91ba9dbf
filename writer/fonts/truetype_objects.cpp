// The objects of TrueType and OpenType font entries, written once after the
// last page in one of four shapes chosen by the embed flag and whether the
// font is shown through two-byte codes (asked for with Identity-H, or a CJK
// font):
//   simple font, not embedded: /TrueType (or /Type1 for CFF outlines) with
//     widths, encoding and descriptor;
//   CJK font, not embedded: /Type0 over a /CIDFontType2 with the predefined
//     CMap and character collection of the font's character set;
//   simple font, embedded: as the first, with the whole TrueType font
//     (/FontFile2) or the CFF program (/FontFile3 /Type1C);
//   two-byte font, embedded: /Type0 /Identity-H over a /CIDFontType2 with
//     the widths of its codes, a subset program and a ToUnicode CMap.
// Every stream goes through the stream chain (compressed when the document
// compresses, encrypted when it is encrypted); strings in dictionaries are
// encrypted for their object.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

namespace {

// The predefined CMap and character collection of each CJK character set.
const struct {
  uint8_t charset;
  const char* cmap;
  int32_t collection;  // index into pdw_collections
  int32_t supplement;  // the supplement the CMap needs
} kCjkEncodings[] = {
    {PDW_CHARSET_SHIFTJIS, "90ms-RKSJ-H", 2, 2},
    {PDW_CHARSET_HANGUL, "KSCms-UHC-H", 3, 1},
    {PDW_CHARSET_GB2312, "GBK-EUC-H", 0, 2},
    {PDW_CHARSET_BIG5, "ETen-B5-H", 1, 0},
};

// The row of kCjkEncodings for a CJK character set (the last for any other).
size_t cjk_row(uint8_t charset) {
  size_t row = 0;
  while (row + 1 < sizeof kCjkEncodings / sizeof kCjkEncodings[0] &&
         kCjkEncodings[row].charset != charset)
    row++;
  return row;
}

// "/BaseFont /" with the name (and a subset tag before it), then a blank.
void write_base_font(PdwContext* ctx, const char* key, const char* tag, const char* name) {
  pdw_write_string(ctx, key);
  pdw_write_string(ctx, " /");
  if (tag) {
    pdw_write_string(ctx, tag);
    pdw_write_char(ctx, '+');
  }
  pdw_write_name_escaped(ctx, name, strlen(name));
  pdw_write_char(ctx, ' ');
}

const char* font_base_name(const PdwFontEntry* entry) {
  return entry->postscript_name ? entry->postscript_name : entry->name;
}

// A font stream: its dictionary (extra entries, then the filter when the
// document compresses), the bytes through the stream chain, and its length
// as an object of its own.
void write_font_stream(PdwContext* ctx, int32_t number, const char* extra,
                       const unsigned char* bytes, size_t length) {
  int32_t length_number = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, number);
  pdw_printf(ctx, " <</Length %d 0 R ", length_number + ctx->existing.base);
  if (extra) pdw_write_string(ctx, extra);
  if (ctx->deflate_level != 0) pdw_write_string(ctx, "/Filter /FlateDecode ");
  pdw_write_string(ctx, ">> stream\r\n");
  int64_t start = pdw_output_offset(ctx);
  if (pdw_begin_stream_data(ctx, number, 0)) pdw_write_bytes(ctx, bytes, length);
  pdw_end_stream_data(ctx);
  int64_t written = pdw_output_offset(ctx) - start;
  pdw_write_string(ctx, "\rendstream endobj ");
  pdw_begin_object(ctx, length_number);
  pdw_printf(ctx, "%d endobj ", (int32_t)(written > INT32_MAX ? INT32_MAX : written));
}

// The descriptor flags of a simple font: nonsymbolic when its codes reach
// the glyphs through an encoding and the font's Unicode map (readers then
// use the encoding), else symbolic (codes are looked up in the font's own
// map).
void set_simple_font_flags(PdwFontEntry* entry) {
  int unicode_map = entry->tables && entry->tables->cmap && entry->tables->cmap->encoding_id == 1;
  entry->flags &= ~(PDW_FONT_FLAG_SYMBOLIC | PDW_FONT_FLAG_NONSYMBOLIC);
  if (unicode_map && entry->encoding != PDW_FONT_ENCODING_BUILTIN)
    entry->flags |= PDW_FONT_FLAG_NONSYMBOLIC;
  else
    entry->flags |= PDW_FONT_FLAG_SYMBOLIC;
}

// A simple font; with embedded 1 followed by its program.
void write_simple_font(PdwContext* ctx, PdwFontEntry* entry, int embedded) {
  int32_t base = ctx->existing.base;
  const PdwEncoding* encoding = entry->encoding >= 0 ? pdw_encoding_at(ctx, entry->encoding) : NULL;
  int32_t encoding_number = 0;
  if (encoding && !encoding->pdf_name) encoding_number = pdw_new_object_number(ctx);
  int cff = entry->type == PDW_FONT_OPENTYPE_CFF;
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx,
                   cff ? " <</Type /Font /Subtype /Type1 " : " <</Type /Font /Subtype /TrueType ");
  write_base_font(ctx, "/BaseFont", NULL, font_base_name(entry));
  pdw_write_widths(ctx, entry->widths);
  pdw_write_encoding_entry(ctx, encoding, encoding_number);
  int32_t descriptor = pdw_new_object_number(ctx);
  pdw_printf(ctx, "/FontDescriptor %d 0 R >> endobj ", descriptor + base);
  int32_t font_file = embedded ? pdw_new_object_number(ctx) : -1;
  set_simple_font_flags(entry);
  pdw_write_font_descriptor(ctx, entry, descriptor, font_file);
  if (encoding_number) pdw_write_encoding_object(ctx, encoding, encoding_number, 0);
  if (!embedded) return;
  if (cff) {
    write_font_stream(ctx, font_file, "/Subtype /Type1C ", entry->font_data + entry->program_offset,
                      entry->program_length);
    return;
  }
  char extra[32];
  pdw_format(ctx, extra, sizeof extra, "/Length1 %d ", (int32_t)entry->font_data_size);
  write_font_stream(ctx, font_file, extra, entry->font_data, entry->font_data_size);
}

// A string value of a dictionary of object number: literal in the clear,
// hexadecimal and encrypted for the object in an encrypted document.
void write_object_string(PdwContext* ctx, int32_t number, const void* bytes, size_t length) {
  if (!pdw_cipher_enabled(ctx)) {
    pdw_write_literal_string(ctx, bytes, length);
    return;
  }
  unsigned char* cipher = NULL;
  size_t cipher_length = 0;
  if (!pdw_cipher_begin(ctx, number + ctx->existing.base, 0) ||
      !pdw_cipher_string(ctx, (const unsigned char*)bytes, length, &cipher, &cipher_length))
    return;
  pdw_write_char(ctx, '<');
  pdw_write_hex_bytes(ctx, cipher, cipher_length);
  pdw_write_char(ctx, '>');
  pdw_free(ctx, cipher);
}

// The descriptor of a CID font: the font's values, its family class and
// PANOSE numbers, and the font file when one is given (local, else -1).
void write_cid_descriptor(PdwContext* ctx, const PdwFontEntry* entry, int32_t number,
                          const char* tag, int32_t font_file) {
  pdw_begin_object(ctx, number);
  pdw_write_string(ctx, " <</Type /FontDescriptor ");
  write_base_font(ctx, "/FontName", tag, font_base_name(entry));
  pdw_printf(ctx, "/Flags %d /FontBBox [%d %d %d %d] /ItalicAngle %d ", entry->flags,
             (int32_t)entry->bbox[0], (int32_t)entry->bbox[1], (int32_t)entry->bbox[2],
             (int32_t)entry->bbox[3], (int32_t)entry->italic_angle);
  pdw_printf(ctx, "/Ascent %d /Descent %d /CapHeight %d /StemV %d ", entry->ascent, entry->descent,
             entry->cap_height, entry->stem_v);
  if (entry->stem_h > 0) pdw_printf(ctx, "/StemH %d ", entry->stem_h);
  if (entry->x_height > 0) pdw_printf(ctx, "/XHeight %d ", entry->x_height);
  const PdwOs2Table* os2 = entry->tables ? entry->tables->os2 : NULL;
  if (os2) {
    unsigned char panose[12];
    panose[0] = (unsigned char)((uint16_t)os2->family_class >> 8);
    panose[1] = (unsigned char)os2->family_class;
    memcpy(panose + 2, os2->panose, 10);
    pdw_write_string(ctx, "/Style << /Panose ");
    write_object_string(ctx, number, panose, sizeof panose);
    pdw_write_string(ctx, " >> ");
  }
  if (font_file >= 0) pdw_printf(ctx, "/FontFile2 %d 0 R ", font_file + ctx->existing.base);
  pdw_write_string(ctx, ">> endobj ");
}

// The /W array: the width of every code, in runs of at most 100.
void write_code_widths(PdwContext* ctx, const PdwFontEntry* entry) {
  pdw_write_string(ctx, "/W [");
  for (int32_t code = 0; code < entry->pair_count; code++) {
    if (code % PDW_TOUNICODE_BLOCK == 0) pdw_printf(ctx, "%s%d [", code ? "] " : "", code);
    pdw_printf(ctx, code % PDW_TOUNICODE_BLOCK ? " %d" : "%d",
               pdw_glyph_width(entry->tables, (uint32_t)entry->pairs[2 * code]));
  }
  pdw_write_string(ctx, entry->pair_count ? "]] " : "] ");
}

// Appends the UTF-16 form of a Unicode value as hexadecimal digits.
void append_utf16_hex(PdwContext* ctx, PdwText* text, uint32_t value) {
  if (value >= 0x10000) {
    value -= 0x10000;
    pdw_text_printf(ctx, text, "%04X%04X", 0xD800 + (value >> 10), 0xDC00 + (value & 0x3FF));
  } else {
    pdw_text_printf(ctx, text, "%04X", value);
  }
}

// The six capital letters of a subset's tag: the font's object number in
// base 26, different for every font of the document.
void subset_tag(const PdwFontEntry* entry, char tag[PDW_SUBSET_TAG_LENGTH + 1]) {
  uint32_t value = entry->object_number;
  for (int i = PDW_SUBSET_TAG_LENGTH - 1; i >= 0; i--) {
    tag[i] = (char)('A' + value % 26);
    value /= 26;
  }
  tag[PDW_SUBSET_TAG_LENGTH] = 0;
}

}  // namespace

void pdw_write_tounicode_cmap(PdwContext* ctx, const PdwFontEntry* entry, int32_t number) {
  PdwText cmap;
  pdw_text_init(&cmap);
  pdw_text_append_str(ctx, &cmap,
                      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
  // Code 0 is .notdef and maps to nothing.
  int32_t mapped = entry->pair_count > 1 ? entry->pair_count - 1 : 0;
  for (int32_t first = 0; first < mapped; first += PDW_TOUNICODE_BLOCK) {
    int32_t count = mapped - first < PDW_TOUNICODE_BLOCK ? mapped - first : PDW_TOUNICODE_BLOCK;
    pdw_text_printf(ctx, &cmap, "%d beginbfchar\n", count);
    for (int32_t code = first + 1; code <= first + count; code++) {
      pdw_text_printf(ctx, &cmap, "<%04X> <", code);
      append_utf16_hex(ctx, &cmap, (uint32_t)entry->pairs[2 * code + 1]);
      pdw_text_append_str(ctx, &cmap, ">\n");
    }
    pdw_text_append_str(ctx, &cmap, "endbfchar\n");
  }
  pdw_text_append_str(ctx, &cmap,
                      "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  // Without it readers cannot tell the font's text.
  if (cmap.failed) pdw_output_fail(ctx, PDW_ERR_RESOURCE, "out of memory for a ToUnicode map");
  write_font_stream(ctx, number, NULL, (const unsigned char*)cmap.data,
                    cmap.failed ? 0 : cmap.length);
  pdw_text_free(ctx, &cmap);
}

void pdw_write_truetype_simple_font(PdwContext* ctx, PdwFontEntry* entry) {
  write_simple_font(ctx, entry, 0);
}

void pdw_write_embedded_truetype_font(PdwContext* ctx, PdwFontEntry* entry) {
  write_simple_font(ctx, entry, 1);
}

void pdw_write_cjk_type0_font(PdwContext* ctx, PdwFontEntry* entry) {
  int32_t base = ctx->existing.base;
  size_t row = cjk_row(entry->charset);
  int32_t descriptor = pdw_new_object_number(ctx);
  int32_t descendant = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx, " <</Type /Font /Subtype /Type0 ");
  write_base_font(ctx, "/BaseFont", NULL, font_base_name(entry));
  pdw_printf(ctx, "/DescendantFonts [%d 0 R] /Encoding /%s >> endobj ", descendant + base,
             kCjkEncodings[row].cmap);
  pdw_begin_object(ctx, descendant);
  pdw_write_string(ctx, " <</Type /Font /Subtype /CIDFontType2 ");
  write_base_font(ctx, "/BaseFont", NULL, font_base_name(entry));
  pdw_printf(ctx, "/FontDescriptor %d 0 R ", descriptor + base);
  PdwCollection collection = pdw_collections[kCjkEncodings[row].collection];
  collection.supplement = kCjkEncodings[row].supplement;
  pdw_write_cid_system_info(ctx, &collection, descendant);
  pdw_write_string(ctx, "/DW 1000 >> endobj ");
  write_cid_descriptor(ctx, entry, descriptor, NULL, -1);
}

void pdw_write_identity_type0_font(PdwContext* ctx, PdwFontEntry* entry) {
  int32_t base = ctx->existing.base;
  char tag[PDW_SUBSET_TAG_LENGTH + 1];
  subset_tag(entry, tag);
  PdwText program;
  pdw_text_init(&program);
  uint32_t mark = pdw_memory_mark(ctx);
  int subset = pdw_build_truetype_subset(ctx, entry, &program);
  // A subset that memory cannot be had for fails the output; one that the
  // font's tables cannot make is left out.
  if (!subset &&
      !pdw_output_fail_refused(ctx, mark, "no memory for the subset of font %s", entry->name))
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "font %s written without its program", entry->name);
  int32_t descriptor = pdw_new_object_number(ctx);
  int32_t descendant = pdw_new_object_number(ctx);
  int32_t font_file = subset ? pdw_new_object_number(ctx) : -1;
  int32_t to_unicode = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx, " <</Type /Font /Subtype /Type0 ");
  write_base_font(ctx, "/BaseFont", subset ? tag : NULL, font_base_name(entry));
  pdw_printf(ctx, "/DescendantFonts [%d 0 R] /Encoding /Identity-H /ToUnicode %d 0 R >> endobj ",
             descendant + base, to_unicode + base);
  pdw_begin_object(ctx, descendant);
  pdw_write_string(ctx, " <</Type /Font /Subtype /CIDFontType2 ");
  write_base_font(ctx, "/BaseFont", subset ? tag : NULL, font_base_name(entry));
  pdw_printf(ctx, "/FontDescriptor %d 0 R ", descriptor + base);
  pdw_write_cid_system_info(ctx, &pdw_collections[PDW_COLLECTION_COUNT - 1], descendant);
  pdw_write_string(ctx, "/CIDToGIDMap /Identity /DW 1000 ");
  write_code_widths(ctx, entry);
  pdw_write_string(ctx, ">> endobj ");
  entry->flags = PDW_FONT_FLAG_SYMBOLIC;
  write_cid_descriptor(ctx, entry, descriptor, subset ? tag : NULL, font_file);
  if (subset) {
    char extra[32];
    pdw_format(ctx, extra, sizeof extra, "/Length1 %d ", (int32_t)program.length);
    write_font_stream(ctx, font_file, extra, (const unsigned char*)program.data, program.length);
  }
  pdw_text_free(ctx, &program);
  pdw_write_tounicode_cmap(ctx, entry, to_unicode);
}

int32_t pdw_font_entry_version(const PdwFontEntry* entry, int32_t embed) {
  if (entry->type != PDW_FONT_OPENTYPE_CFF && entry->type != PDW_FONT_TRUETYPE) return 10;
  int cjk = pdw_charset_is_cjk(entry->charset);
  if (embed && (cjk || entry->encoding == PDW_FONT_ENCODING_IDENTITY)) return 12;
  if (cjk) {
    const PdwCMapRow* cmap = pdw_find_cmap(kCjkEncodings[cjk_row(entry->charset)].cmap);
    return cmap && cmap->min_version > 12 ? cmap->min_version : 12;
  }
  if (entry->type == PDW_FONT_OPENTYPE_CFF) return embed ? 12 : 10;
  return 11;
}

void pdw_write_system_font(PdwContext* ctx, PdwFontEntry* entry) {
  int cjk = pdw_charset_is_cjk(entry->charset);
  if (entry->embed && (cjk || entry->encoding == PDW_FONT_ENCODING_IDENTITY))
    pdw_write_identity_type0_font(ctx, entry);
  else if (entry->embed)
    pdw_write_embedded_truetype_font(ctx, entry);
  else if (cjk)
    pdw_write_cjk_type0_font(ctx, entry);
  else
    pdw_write_truetype_simple_font(ctx, entry);
  pdw_flush_after_font(ctx);
  pdw_free_truetype_data(ctx, entry->tables);
  entry->tables = NULL;
}

void pdw_write_truetype_file_font(PdwContext* ctx, PdwFontEntry* entry) {
  pdw_write_system_font(ctx, entry);
}
