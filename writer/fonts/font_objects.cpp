// Font objects, written once after the last page: Type 1 fonts with their
// descriptors, encodings and embedded programs, and Type0 fonts with their
// CID-keyed descendants; the dispatch over the font table.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Hands the output to the file after each font when pages are flushed too.
void pdw_flush_after_font(PdwContext* ctx) {
  if (ctx->out.flags & PDW_OUTPUT_FLUSH_AT_PAGE_END) pdw_output_flush(ctx);
}

// "/Name " for a name given by a caller or a font file.
void pdw_write_font_name(PdwContext* ctx, const char* name) {
  pdw_write_char(ctx, '/');
  pdw_write_name_escaped(ctx, name, strlen(name));
  pdw_write_char(ctx, ' ');
}

void pdw_write_font_descriptor(PdwContext* ctx, const PdwFontEntry* entry, int32_t number,
                               int32_t font_file) {
  int32_t base = ctx->existing.base;
  pdw_begin_object(ctx, number);
  pdw_write_string(ctx, " <</Type /FontDescriptor ");
  pdw_printf(ctx, "/Ascent %d /CapHeight %d /Descent %d /Flags %d ", entry->ascent,
             entry->cap_height, entry->descent, entry->flags);
  pdw_printf(ctx, "/FontBBox [%d %d %d %d]", (int32_t)entry->bbox[0], (int32_t)entry->bbox[1],
             (int32_t)entry->bbox[2], (int32_t)entry->bbox[3]);
  pdw_write_string(ctx, "/FontName ");
  pdw_write_font_name(ctx, entry->postscript_name ? entry->postscript_name : entry->name);
  pdw_printf(ctx, "/ItalicAngle %d /StemV %d ", (int32_t)entry->italic_angle, entry->stem_v);
  if (entry->stem_h > 0) pdw_printf(ctx, "/StemH %d ", entry->stem_h);
  if (entry->x_height > 0) pdw_printf(ctx, "/XHeight %d ", entry->x_height);
  if (font_file >= 0) {
    switch (entry->type) {
      case PDW_FONT_TYPE1:
      case PDW_FONT_MULTIPLE_MASTER:
        pdw_printf(ctx, "/FontFile %d 0 R ", font_file + base);
        break;
      case PDW_FONT_TRUETYPE:
        pdw_printf(ctx, "/FontFile2 %d 0 R ", font_file + base);
        break;
      case PDW_FONT_OPENTYPE_CFF:
        pdw_printf(ctx, "/FontFile3 %d 0 R ", font_file + base);
        break;
      default:
        pdw_signal_error(ctx, PDW_ERR_FORMAT, "font type %d", entry->type);
        break;
    }
  }
  pdw_write_string(ctx, ">> endobj ");
}

void pdw_write_encoding_object(PdwContext* ctx, const PdwEncoding* encoding, int32_t number,
                               int standard_glyphs) {
  pdw_begin_object(ctx, number);
  pdw_write_string(ctx, " <</Type /Encoding /Differences [0");
  for (int code = 0; code < 256; code++) {
    const char* glyph =
        standard_glyphs ? pdw_core_code_glyph(encoding, code) : encoding->glyph_names[code];
    pdw_write_font_name(ctx, glyph && *glyph ? glyph : PDW_UNDEFINED_GLYPH);
  }
  pdw_write_string(ctx, "] >> endobj ");
  pdw_flush_after_font(ctx);
}

// The encoding entry of a simple font: the encoding's PDF name, or a
// reference to encoding_number (local), whose object follows the font.
void pdw_write_encoding_entry(PdwContext* ctx, const PdwEncoding* encoding,
                              int32_t encoding_number) {
  if (!encoding) return;
  if (encoding->pdf_name)
    pdw_printf(ctx, "/Encoding /%s ", encoding->pdf_name);
  else
    pdw_printf(ctx, "/Encoding %d 0 R ", encoding_number + ctx->existing.base);
}

namespace {

// The embedded program: a stream of its three parts (encrypted like every
// stream of an encrypted document, never compressed) whose lengths are
// four objects of their own.
void write_type1_file(PdwContext* ctx, int32_t number, const PdwType1Program* program) {
  int32_t base = ctx->existing.base;
  int32_t lengths[4];
  for (int i = 0; i < 4; i++) lengths[i] = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, number);
  pdw_printf(ctx, " <</Length %d 0 R /Length1 %d 0 R /Length2 %d 0 R /Length3 %d 0 R >>",
             lengths[0] + base, lengths[1] + base, lengths[2] + base, lengths[3] + base);
  pdw_write_string(ctx, " stream\r\n");
  int64_t start = pdw_output_offset(ctx);
  PdwStreamSource source;
  pdw_memory_source_init(&source, program->bytes.data, program->bytes.length);
  pdw_write_stream_body_crypt(ctx, &source, number, 0);
  int64_t written = pdw_output_offset(ctx) - start;
  pdw_write_string(ctx, "\rendstream endobj ");
  int64_t values[4] = {written, (int64_t)program->lengths[0], (int64_t)program->lengths[1],
                       (int64_t)program->lengths[2]};
  for (int i = 0; i < 4; i++) {
    pdw_begin_object(ctx, lengths[i]);
    pdw_printf(ctx, "%d endobj ", (int32_t)(values[i] > INT32_MAX ? INT32_MAX : values[i]));
  }
}

}  // namespace

// The 256 widths, 16 to a line.
void pdw_write_widths(PdwContext* ctx, const int32_t widths[256]) {
  pdw_write_string(ctx, "/FirstChar 0 /LastChar 255 /Widths [");
  for (int line = 0; line < 16; line++) {
    for (int i = 0; i < 16; i++) pdw_printf(ctx, " %d", widths[line * 16 + i]);
    pdw_write_char(ctx, ' ');
  }
  pdw_write_string(ctx, "]  ");
}

// A Type 1 font: the short form for a standard font that is not embedded,
// else the full form. A program that cannot be read for embedding is
// reported (code 2) and the font is written with its metrics alone; one
// that memory cannot be had for fails the output.
void pdw_write_type1_font(PdwContext* ctx, PdwFontEntry* entry) {
  const PdwEncoding* encoding = pdw_encoding_at(ctx, entry->encoding);
  int32_t encoding_number = 0;
  if (encoding && !encoding->pdf_name) encoding_number = pdw_new_object_number(ctx);
  // A standard text font in a code page's encoding shows "?" for the
  // characters it has no glyph for, as its widths measure them.
  const int standard_glyphs = encoding && encoding->code_page && pdw_is_core_text_font(entry->name);
  if (!entry->embed && pdw_is_short_form_font(entry->name)) {
    pdw_begin_object(ctx, (int32_t)entry->object_number);
    pdw_write_string(ctx, " <</Type /Font /Subtype /Type1 ");
    pdw_write_encoding_entry(ctx, encoding, encoding_number);
    pdw_printf(ctx, "/BaseFont /%s ", entry->name);
    pdw_write_string(ctx, ">> endobj ");
    if (encoding_number) pdw_write_encoding_object(ctx, encoding, encoding_number, standard_glyphs);
    return;
  }
  PdwType1Program program;
  uint32_t mark = pdw_memory_mark(ctx);
  int embedded = entry->embed && pdw_read_type1_program(ctx, entry->font_file, &program);
  // Memory that cannot be had for the program fails the output (the font
  // was asked for embedded).
  if (entry->embed && !embedded)
    pdw_output_fail_refused(ctx, mark, "no memory to read %s", entry->font_file);
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx, entry->type == PDW_FONT_MULTIPLE_MASTER
                            ? " <</Type /Font /Subtype /MMType1 "
                            : " <</Type /Font /Subtype /Type1 ");
  pdw_write_widths(ctx, entry->widths);
  pdw_write_encoding_entry(ctx, encoding, encoding_number);
  pdw_write_string(ctx, "/BaseFont ");
  pdw_write_font_name(ctx, entry->name);
  int32_t descriptor = pdw_new_object_number(ctx);
  pdw_printf(ctx, "/FontDescriptor %d 0 R ", descriptor + ctx->existing.base);
  pdw_write_string(ctx, ">> endobj ");
  int32_t font_file = embedded ? pdw_new_object_number(ctx) : -1;
  pdw_write_font_descriptor(ctx, entry, descriptor, font_file);
  if (encoding_number) pdw_write_encoding_object(ctx, encoding, encoding_number, standard_glyphs);
  if (embedded) {
    write_type1_file(ctx, font_file, &program);
    pdw_free_type1_program(ctx, &program);
  }
  pdw_flush_after_font(ctx);
}

// The character collection of a descendant font: literal strings, or
// hexadecimal strings encrypted for the descendant object.
void pdw_write_cid_system_info(PdwContext* ctx, const PdwCollection* collection,
                               int32_t descendant) {
  if (!pdw_cipher_enabled(ctx)) {
    pdw_printf(ctx, "/CIDSystemInfo<</Registry(%s)/Ordering(%s)/Supplement %d>> ", PDW_CID_REGISTRY,
               collection->ordering, collection->supplement);
    return;
  }
  pdw_write_string(ctx, "/CIDSystemInfo<</Registry<");
  pdw_write_encrypted_hex_string(ctx, descendant, 0, PDW_CID_REGISTRY);
  pdw_write_string(ctx, ">/Ordering<");
  pdw_write_encrypted_hex_string(ctx, descendant, 0, collection->ordering);
  pdw_printf(ctx, ">/Supplement %d>> ", collection->supplement);
}

// A Type0 font over a CID-keyed descendant (no widths: every glyph is 1 em
// wide). A collection outside the table is refused before the table is
// read: the font becomes a null object (code 10).
void pdw_write_cid_font(PdwContext* ctx, PdwFontEntry* entry) {
  int32_t base = ctx->existing.base;
  if (entry->collection < 0 || entry->collection >= PDW_COLLECTION_COUNT) {
    pdw_signal_error(ctx, PDW_ERR_FORMAT, "character collection %d", entry->collection);
    pdw_begin_object(ctx, (int32_t)entry->object_number);
    pdw_write_string(ctx, " null endobj ");
    return;
  }
  const char* cmap = entry->encoding_scheme;
  int32_t descendant = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, (int32_t)entry->object_number);
  pdw_write_string(ctx, " <</Type /Font /Subtype /Type0 /BaseFont /");
  pdw_write_name_escaped(ctx, entry->name, strlen(entry->name));
  pdw_write_char(ctx, '-');
  pdw_write_name_escaped(ctx, cmap, strlen(cmap));
  pdw_printf(ctx, " /Encoding /%s ", cmap);
  pdw_printf(ctx, "/DescendantFonts [%d 0 R]", descendant + base);
  pdw_write_string(ctx, ">> endobj ");
  int32_t descriptor = pdw_new_object_number(ctx);
  pdw_begin_object(ctx, descendant);
  pdw_write_string(ctx, " <</Type /Font /Subtype /CIDFontType0 /BaseFont ");
  pdw_write_font_name(ctx, entry->name);
  pdw_printf(ctx, "/FontDescriptor %d 0 R ", descriptor + base);
  pdw_write_cid_system_info(ctx, &pdw_collections[entry->collection], descendant);
  pdw_write_string(ctx, ">> endobj ");
  pdw_write_font_descriptor(ctx, entry, descriptor, -1);
  pdw_flush_after_font(ctx);
}

namespace {

// Visits the table in index order. A type that has no writer is reported
// (code 10) and its object written as null, so that the pages that use it
// still refer to an object.
void write_font_table(PdwContext* ctx, int with_font_files) {
  PdwFontTable* table = &ctx->fonts;
  for (int32_t i = 0; table->entries && i < table->count; i++) {
    PdwFontEntry* entry = &table->entries[i];
    switch (entry->type) {
      case PDW_FONT_TYPE1:
      case PDW_FONT_MULTIPLE_MASTER:
        pdw_write_type1_font(ctx, entry);
        break;
      case PDW_FONT_CID:
        pdw_write_cid_font(ctx, entry);
        break;
      case PDW_FONT_OPENTYPE_CFF:
      case PDW_FONT_TRUETYPE:
        if (with_font_files)
          pdw_write_truetype_file_font(ctx, entry);
        else
          pdw_write_system_font(ctx, entry);
        break;
      default:
        pdw_signal_error(ctx, PDW_ERR_FORMAT, "font type %d", entry->type);
        pdw_begin_object(ctx, (int32_t)entry->object_number);
        pdw_write_string(ctx, " null endobj ");
        break;
    }
  }
}

}  // namespace

void pdw_write_fonts(PdwContext* ctx) {
  if (pdw_context_valid(ctx)) write_font_table(ctx, 0);
}

void pdw_write_fonts_with_font_files(PdwContext* ctx) {
  if (pdw_context_valid(ctx)) write_font_table(ctx, 1);
}

void pdw_write_document_fonts(PdwContext* ctx) {
  if (ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE)
    pdw_write_fonts_with_font_files(ctx);
  else
    pdw_write_fonts(ctx);
}
