// Cross-reference entries, the file identifier and the startxref tail: the
// one writer of the end of a file (see xref_table.h).
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// The entry is ten offset digits, a space, five generation digits, a space, the kind and two CRs:
// 10 + 1 + 5 + 1 + 1 + 2 = 20 bytes, the PDW_XREF_ENTRY_LENGTH that the writer sends. No NUL is
// stored.
void pdw_format_xref_entry(char* out, int64_t offset, int32_t generation, char kind) {
  if (generation < 0 || generation > 65535) generation = 0;
  // The offset is not range-checked here; pdw_write_xref_entry rejects values outside
  // 0..PDW_XREF_MAX_OFFSET before calling, so ten digits hold it.
  char* cursor = pdw_format_integer(out, (long)offset, 10, '0', 10);
  *cursor++ = ' ';
  cursor = pdw_format_integer(cursor, generation, 5, '0', 10);
  cursor[0] = ' ';
  cursor[1] = kind;
  cursor[2] = '\r';
  cursor[3] = '\r';
}

void pdw_write_xref_entry(PdwContext* ctx, int64_t offset, int32_t generation, char kind) {
  // On a failed range check nothing is written for this entry, and the failure is recorded on the
  // output instead.
  if (offset < 0 || offset > PDW_XREF_MAX_OFFSET) {
    pdw_output_fail(ctx, PDW_ERR_IO, "offset out of the cross-reference range");
    return;
  }
  char entry[PDW_FORMAT_INTEGER_MAX + 8];
  pdw_format_xref_entry(entry, offset, generation, kind);
  pdw_write_bytes(ctx, entry, PDW_XREF_ENTRY_LENGTH);
}

void pdw_write_xref_head(PdwContext* ctx, int32_t count) {
  // The count includes object 0, whose free entry with generation 65535 follows at once.
  pdw_printf(ctx, "xref\r0 %d\r", count);
  pdw_write_string(ctx, "0000000000 65535 f\r\r");
}

void pdw_write_single_entry(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation) {
  // Each object gets its own one-entry subsection header, so the numbers written need not be
  // contiguous.
  pdw_printf(ctx, "%d 1\r", number);
  pdw_write_xref_entry(ctx, offset, generation, 'n');
}

void pdw_finish_file_id(PdwContext* ctx, int64_t startxref, unsigned char id[16]) {
  unsigned char offset_bytes[4];
  // Shifts of 0, 8, 16 and 24 bits keep the low 32 bits, least significant first: startxref
  // 0x01020304 feeds 04 03 02 01.
  for (int i = 0; i < 4; i++) offset_bytes[i] = (unsigned char)((uint64_t)startxref >> (8 * i));
  pdw_id_digest_feed(ctx, offset_bytes, 4);
  const char* name = ctx->out.file_name;
  if (name && strcmp(name, "-") != 0) pdw_id_digest_feed(ctx, name, strlen(name));
  // When the digest cannot be finished, the identifier is set to 16 zero bytes rather than left
  // half written.
  if (!pdw_id_digest_finish(ctx, id)) memset(id, 0, 16);
}

namespace {

void write_id_element(PdwContext* ctx, PdwIdElement element) {
  // Literal elements go through the literal-string writer byte for byte; the others are written as
  // <hex>.
  if (element.literal) {
    pdw_write_literal_string(ctx, element.bytes, element.length);
    return;
  }
  pdw_write_char(ctx, '<');
  pdw_write_hex_bytes(ctx, element.bytes, element.length);
  pdw_write_char(ctx, '>');
}

}  // namespace

void pdw_write_id_array(PdwContext* ctx, PdwIdElement first, PdwIdElement second, int spaced) {
  pdw_write_string(ctx, spaced ? "/ID [" : "/ID[");
  write_id_element(ctx, first);
  write_id_element(ctx, second);
  pdw_write_string(ctx, "] ");
}

void pdw_write_file_tail(PdwContext* ctx, int64_t startxref, int form) {
  // The leading ">>" closes the trailer dictionary that the caller left open.
  pdw_write_string(ctx, form == PDW_TAIL_UPDATE ? ">> \rstartxref\r\r" : ">> \rstartxref\r");
  char digits[PDW_FORMAT_INTEGER_MAX];
  char* end = pdw_format_integer(digits, (long)startxref, 0, ' ', 10);
  *end++ = '\r';
  pdw_write_bytes(ctx, digits, (size_t)(end - digits));
  pdw_write_string(ctx, "%%EOF\r\n");
}
