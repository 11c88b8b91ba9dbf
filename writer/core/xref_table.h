// The end of a file, written the same way by the complete write of a new
// file, the appended update of a raw file and the update of a parsed
// document: cross-reference entries, the file identifier (its digest and
// its /ID array) and the startxref tail.
#ifndef SHEAF_WRITER_CORE_XREF_TABLE_H
#define SHEAF_WRITER_CORE_XREF_TABLE_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// Bytes of one cross-reference entry.
#define PDW_XREF_ENTRY_LENGTH 20
// The largest offset an entry holds: ten digits.
#define PDW_XREF_MAX_OFFSET 9999999999LL

// One entry at out (20 bytes, no NUL): the offset in ten digits, the
// generation in five (one outside 0..65535 is written as 0), kind 'n' or
// 'f', CR CR. The offset must lie within 0..PDW_XREF_MAX_OFFSET.
void pdw_format_xref_entry(char* out, int64_t offset, int32_t generation, char kind);
// Writes one entry; an offset outside the range fails the output instead.
void pdw_write_xref_entry(PdwContext* ctx, int64_t offset, int32_t generation, char kind);
// "xref", the first subsection's header (object 0 and count - 1 more) and
// the head of the free list.
void pdw_write_xref_head(PdwContext* ctx, int32_t count);
// A subsection of the one object number with its entry.
void pdw_write_single_entry(PdwContext* ctx, int32_t number, int64_t offset, int32_t generation);

// The file identifier made for this file: the digest fed with the
// information values while they were written, finished with the startxref
// offset (4 bytes, least significant first) and the output file name
// (unless "-"). 16 zero bytes when the digest is gone.
void pdw_finish_file_id(PdwContext* ctx, int64_t startxref, unsigned char id[16]);

// One element of an /ID array: a hexadecimal string, or a literal string
// when literal is 1 (an existing file's element kept byte for byte).
struct PdwIdElement {
  const void* bytes;
  size_t length;
  int literal;
};
// Writes "/ID[first second] " ("/ID [" when spaced is 1: the update of a
// parsed document has always been written so).
void pdw_write_id_array(PdwContext* ctx, PdwIdElement first, PdwIdElement second, int spaced);

// Forms of the tail after the trailer dictionary.
#define PDW_TAIL_NEW_FILE 0  // "startxref", CR, the offset
#define PDW_TAIL_UPDATE 1    // an empty line between "startxref" and the offset
// Closes the trailer dictionary and writes the startxref tail with the
// end-of-file marker.
void pdw_write_file_tail(PdwContext* ctx, int64_t startxref, int form);

#endif  // SHEAF_WRITER_CORE_XREF_TABLE_H
