// Scanners over raw PDF text: either a NUL-terminated text, or a scan
// buffer that the caller refills through the context's read callback.
//
// A refilling scanner takes the context, the buffer (PDW_SCAN_BUFFER_SIZE
// bytes: one chunk and a NUL), the number of valid bytes and a cursor. When
// the cursor steps past the last valid byte the next chunk is read and the
// cursor returns to the buffer start. When no more data comes, the length
// becomes 0, the buffer holds an empty text and the scanner stops: a
// truncated file never makes a scanner loop or read stale bytes.
#ifndef SHEAF_WRITER_CORE_TEXT_SCAN_H
#define SHEAF_WRITER_CORE_TEXT_SCAN_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

#define PDW_SCAN_CHUNK 0x50000
#define PDW_SCAN_BUFFER_SIZE (PDW_SCAN_CHUNK + 1)
#define PDW_SCAN_INT_MAX 2147483647L

int pdw_is_whitespace(const char* p);
int pdw_is_delimiter(const char* p);

// Refilling scanners. Results that are characters are -1 at the end of data.
int pdw_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor);
long pdw_scan_int_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor);
long pdw_scan_xref_offset_refill(PdwContext* ctx, char* buffer, size_t* length,
                                 const char** cursor);
int pdw_advance_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor);
int pdw_skip_blanks_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor);
int pdw_skip_to_delimiter_refill(PdwContext* ctx, char* buffer, size_t* length,
                                 const char** cursor);
// 1 when found (cursor on it), 0 at the end of data.
int pdw_skip_to_char_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                            int c);
// 0 first found, 1 second found, -1 end of data.
int pdw_skip_to_either_char_refill(PdwContext* ctx, char* buffer, size_t* length,
                                   const char** cursor, int first, int second);
// Seeks the read callback to the object's offset in the old-object table
// (object 0: the file start) and fills the buffer; result 1, or 0 when the
// object is unknown or nothing could be read. pdw_reload_at_object reads at
// most *length bytes (at most PDW_SCAN_CHUNK).
int pdw_reload_object_refill(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                             int32_t object_number);
int pdw_reload_at_object(PdwContext* ctx, char* buffer, size_t* length, const char** cursor,
                         int32_t object_number);

// Scanners over NUL-terminated texts.
long pdw_scan_int(const char** cursor);
int pdw_advance(const char** cursor);
void pdw_skip_whitespace(const char** cursor);
int pdw_skip_to_delimiter(const char** cursor);
int pdw_find_in_object(const char** cursor, const char* text);
int pdw_find_text(const char** cursor, const char* text);
// Within data[0..length): -2 when the stop text comes first, 0 when the text
// is found (cursor on it), -1 when neither.
int pdw_find_in_span(PdwContext* ctx, const char* data, size_t length, const char** cursor,
                     const char* text, const char* stop);
// text starts (after blanks) with the opening delimiter ("<<" or "["); literal
// and hex strings and comments are skipped. Result 1 and *result just after
// the matching closing delimiter, 0 when the text ends first.
int pdw_find_matching_close(const char* text, const char* open, const char* close,
                            const char** result);
// Copies from the cursor up to the next "endobj" inclusive into a new
// cleared allocation 70 bytes longer than the text (*result is freed first).
// Result the copied length, or -1 when there is no "endobj" or no memory
// for the copy (reported, code 1).
long pdw_copy_object_text(PdwContext* ctx, const char* cursor, char** result);
long pdw_copy_object_text_span(PdwContext* ctx, const char* buffer, size_t* length,
                               const char* cursor, char** result);

#endif  // SHEAF_WRITER_CORE_TEXT_SCAN_H
