// The output layer: every byte of a document passes through one growing
// buffer per context, handed to the write callback when it is flushed.
// Stream bodies run through a chain of stages (writer/stream/stage.h):
// deflate, then the cipher, then the sink into the buffer.
#ifndef SHEAF_WRITER_CORE_OUTPUT_H
#define SHEAF_WRITER_CORE_OUTPUT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "writer/stream/output_cipher.h"
#include "writer/stream/stage.h"

struct PdwContext;

#define PDW_OUTPUT_INITIAL_SIZE 0x10000
#define PDW_OUTPUT_FLUSH_LIMIT 0x500000

// Output flags (PdwOutputState.flags).
#define PDW_OUTPUT_FLUSH_AT_PAGE_END 0x01
#define PDW_OUTPUT_FLUSH_WHEN_FULL 0x10
#define PDW_OUTPUT_FLUSH_WHEN_LARGE 0x20

// The output buffer of a context.
struct PdwOutput {
  int32_t object_number;  // object being encrypted, object-number base included
  int32_t generation;
  PdwCipherState cipher;  // per-object cipher state (output_cipher.h)
  unsigned char* start;   // owned
  unsigned char* cursor;  // first free byte
  unsigned char* end;
  int64_t flushed;  // bytes already handed to the write callback
  // The chain of the open stream body, from its first stage (null outside
  // a body, or when the body takes no stage: its bytes go to the buffer).
  PdwStage* chain;
  PdwStage stages[PDW_STAGE_MAX];
  // Set by a short write or a failed allocation: from then on writes do
  // nothing and ending the document reports failure.
  int32_t failed;
  // A stream body is open (pdw_begin_stream_data .. pdw_end_stream_data);
  // the buffer is not flushed meanwhile.
  int32_t body_open;
  int32_t reading;  // in-memory output: bytes taken by the caller so far
  // Where the open stream object begins: its header and dictionary go there
  // when its body ends (pdw_begin_stream_object).
  int64_t object_start;
  // Bytes written into stream bodies so far (before their stages): a body
  // that grew by nothing between two points was given nothing between them.
  int64_t body_bytes;
  // A finished deflate stage's state, kept for the next body (allocating
  // and clearing deflate's tables for every content stream costs more than
  // compressing a page of text); freed with the output.
  void* deflate_spare;
};

// Output: the output file and the output record.
struct PdwOutputState {
  FILE* stream;         // null for in-memory output
  int32_t owns_stream;  // 1 when the context opened the stream and closes it
  // 1 when the open made the file: a document that is not written whole
  // removes it again.
  int32_t created;
  char* file_name;  // "-" for the standard output; null in memory
  // Where the document starts in the stream (the standard output may stand
  // after other bytes), and 1 when the stream is in append mode: every
  // write lands at its end, so the header is never written again.
  int64_t start;
  int32_t append_only;
  // Where file_name led at the open, for every later look at the name (the
  // checks that it still leads to the file, the removal of a made file, an
  // update's checks): the folder its last part was looked up in, held by a
  // descriptor of the folder alone (O_PATH; -1: none; AT_FDCWD for an
  // absolute name, looked up whole), and that part (within file_name), so
  // that a change of the working folder meanwhile changes nothing.
  int32_t folder;
  const char* leaf;
  // 1 when the name led to a stream (a FIFO or a pipe that a reader has
  // open, a character device): written straight through as the standard
  // output is, never locked, removed or looked for at its name.
  int32_t named_stream;
  PdwOutput* output;
  uint32_t flags;
};

// A source that feeds a stream body: a file (optionally a span of it) or a
// block of memory. Owned by the caller.
struct PdwStreamSource;
typedef int (*PdwSourceFn)(PdwContext* ctx, PdwStreamSource* src);
struct PdwStreamSource {
  const unsigned char* data;  // current chunk
  size_t count;               // bytes in the current chunk
  PdwSourceFn open;
  PdwSourceFn read;  // 1 while it delivered a chunk, 0 at the end
  PdwSourceFn close;
  unsigned char* buffer;
  size_t buffer_size;  // block size for a memory source
  const char* file_name;
  FILE* file;  // the open file
  long start_offset;
  long length_limit;  // 0: to the end of the file
  long bytes_read;
  int32_t failed;  // set when opening or reading failed
};

// Sources.
void pdw_file_source_init(PdwStreamSource* src, const char* file_name, long start_offset,
                          long length_limit);
void pdw_memory_source_init(PdwStreamSource* src, const void* data, size_t size);
int pdw_file_source_open(PdwContext* ctx, PdwStreamSource* src);
int pdw_file_source_read(PdwContext* ctx, PdwStreamSource* src);
int pdw_file_source_close(PdwContext* ctx, PdwStreamSource* src);
int pdw_memory_source_read(PdwContext* ctx, PdwStreamSource* src);

// Buffer and file.
int pdw_output_create(PdwContext* ctx);
int pdw_output_reset(PdwContext* ctx);
void pdw_output_free(PdwContext* ctx);
int pdw_output_reserve(PdwContext* ctx, size_t bytes);
int pdw_output_pending(const PdwContext* ctx);
// Offsets continue from offset, as if that many bytes had been written
// before (an update appended to a file of that size).
void pdw_output_continue_at(PdwContext* ctx, int64_t offset);
// Deflate level of stream bodies (0 uncompressed, 1 to 9) and decimals of
// written reals.
void pdw_set_deflate_level(PdwContext* ctx, int32_t level);
void pdw_set_real_precision(PdwContext* ctx, int32_t decimals);
// Marks the output failed (sticky), reports code with text (none for a
// null text: the reason was reported already), releases the buffer.
void pdw_output_fail(PdwContext* ctx, int code, const char* text);
// When an allocation was refused since mark (pdw_memory_mark), the output
// fails, and the refusal is reported (code 1, the format's text) unless a
// report of code 1 came after it already: what is being written lacks what
// the memory was for. Result 1 then, else 0 (nothing happens).
int pdw_output_fail_refused(PdwContext* ctx, uint32_t mark, const char* format, ...);

// The output's file name: name (a block of the context's allocator, taken
// over) held with the folder that its last part leaf is looked up in (a
// descriptor taken over, or -1; see platform/named_files.h
// open_folder_of), in place of the one before; and its release (the
// folder closed).
void pdw_take_output_name(PdwContext* ctx, char* name, int folder, const char* leaf);
void pdw_release_output_name(PdwContext* ctx);

// Writing (pdw_write_bytes, pdw_printf and the like are in writer/pdw.h).
// Formats into buffer (capacity bytes, NUL-terminated when capacity > 0);
// result the full length of the formatted text, which may exceed capacity - 1.
size_t pdw_vformat(PdwContext* ctx, char* buffer, size_t capacity, const char* format,
                   va_list args);
size_t pdw_format(PdwContext* ctx, char* buffer, size_t capacity, const char* format, ...);
// Offset of the next byte written, from the start of the file.
int64_t pdw_output_offset(const PdwContext* ctx);
// Digits of a real number at out (room for PDW_FORMAT_REAL_MAX bytes); result
// the pointer after them (pdw_format_integer: writer/pdw_bridge.h).
#define PDW_FORMAT_REAL_MAX 32
char* pdw_format_real(PdwContext* ctx, char* out, double value);
void pdw_write_literal_string(PdwContext* ctx, const void* bytes, size_t length);
void pdw_write_text_string(PdwContext* ctx, const char* text);
void pdw_write_text_string_n(PdwContext* ctx, const char* text, size_t length);
void pdw_write_name_escaped(PdwContext* ctx, const void* bytes, size_t length);
void pdw_write_hex_bytes(PdwContext* ctx, const void* bytes, size_t length);
// The same, with lower-case digits when lower is not 0.
void pdw_write_hex_digits(PdwContext* ctx, const void* bytes, size_t length, int lower);
int pdw_write_encrypted_hex_string(PdwContext* ctx, int32_t object_number, int32_t generation,
                                   const char* text);

// Streams.
int pdw_begin_stream_data(PdwContext* ctx, int32_t object_number, int32_t generation);
int pdw_end_stream_data(PdwContext* ctx);
void pdw_abandon_stream_data(PdwContext* ctx);
int pdw_write_stream_body(PdwContext* ctx, PdwStreamSource* src, int32_t object_number,
                          int32_t generation);
int pdw_copy_source(PdwContext* ctx, PdwStreamSource* src);
int pdw_write_stream_body_crypt(PdwContext* ctx, PdwStreamSource* src, int32_t object_number,
                                int32_t generation);
int pdw_write_stream_hex(PdwContext* ctx, PdwStreamSource* src);
// Begins the body of stream object number (local; its offset is recorded
// here), deflated when compress is not 0 and the deflate level is not 0,
// encrypted when the document is. Result 1, or 0 when the output failed.
int pdw_begin_stream_object(PdwContext* ctx, int32_t number, int compress);
// Ends that body and puts in front of it the object header and the
// dictionary: the length bytes of entries (PDF entries that end where a
// name may follow), then /Length with the body's byte count; then
// "endstream" and "endobj".
// Result 1, or 0 when the output failed.
int pdw_end_stream_object(PdwContext* ctx, int32_t number, const char* entries, size_t length);

// Appends raw bytes to the buffer, no stage applied (the sink's work).
void pdw_output_append(PdwContext* ctx, const void* bytes, size_t length);
// Takes the buffered bytes from file offset offset on back out of the
// output, outside a stream body. Result 1, or 0 when some of them have left
// the buffer (nothing is taken back then).
int pdw_output_take_back(PdwContext* ctx, int64_t offset);

// Text utilities.
size_t pdw_text_size(const char* text);
size_t pdw_utf16_size(const char* text);
char* pdw_strdup(PdwContext* ctx, const char* text);
// A copy of an 8-bit text up to its NUL, whatever its first bytes are (file
// names: a name may begin with the bytes FE FF without being UTF-16).
char* pdw_strdup_bytes(PdwContext* ctx, const char* text);
const char* pdw_getenv(const char* name);

#endif  // SHEAF_WRITER_CORE_OUTPUT_H
