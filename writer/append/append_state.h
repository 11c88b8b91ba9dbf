// Appending to an existing PDF file without the reading core: the file is
// opened by name, its cross-reference tables and trailers are read by a
// small raw scanner (following /Prev), its RC4 encryption is loaded when the
// password fits, the text of every page is collected with its inherited
// resources, boxes and rotation, and pages are edited by wrapping their old
// content between a save and a restore stream and adding new streams before
// or after it. The update itself (information object, cross-reference
// section, trailer) is written at the document end (writer/update/).
//
// Every offset, count and length read from the file is checked against the
// file's size and against what has been read so far: the file is outside
// data.
#ifndef SHEAF_WRITER_APPEND_APPEND_STATE_H
#define SHEAF_WRITER_APPEND_APPEND_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include "writer/core/text_buffer.h"

struct PdwContext;

// Object numbers above this are refused (the PDF implementation limit).
#define PDW_APPEND_MAX_OBJECT 8388607
// Longest object text read from the file (an object larger is refused).
#define PDW_APPEND_MAX_OBJECT_TEXT ((int64_t)64 << 20)
// Longest chain of cross-reference sections followed through /Prev.
#define PDW_APPEND_MAX_SECTIONS 4096
// How far from the end of the file the startxref keyword is looked for.
#define PDW_APPEND_TAIL 1024
// The header's "%" must stand within the first bytes of the file.
#define PDW_APPEND_HEADER_WINDOW 16

// One page of the existing file: its object text ("N G obj <<...>> endobj",
// NUL-free, with the inherited resources, boxes and rotation written into
// it), number and generation.
struct PdwExistingPage {
  char* text;  // owned, NUL-terminated
  size_t length;
  int32_t number;
  int32_t generation;
};

// One window over the existing file: its bytes from start on.
struct PdwRawWindow {
  unsigned char* data;  // PDW_RAW_WINDOW bytes; null until the window is first used
  int64_t start;
  size_t length;
  uint32_t used;  // the use count when last used (0: never)
};
#define PDW_RAW_WINDOW 65536
// Windows a reader keeps: the places it returns to (a page-tree node and
// its leaves, the old content and the resources) stay read.
#define PDW_RAW_WINDOWS 4

// Raw append: the existing file opened for appending.
struct PdwRawAppend {
  int64_t header_shift;  // bytes before the header's "%": every offset of the file counts from it
  int64_t data_size;     // bytes from the "%" to the end of the file
  int32_t pages_root;    // page-tree root's object number
  PdwExistingPage* pages;
  int32_t page_count;
  int32_t page_capacity;
  int32_t editing;         // index of the page open for editing, -1 none
  size_t id_length;        // bytes of the first file-identifier element
  int32_t stream_wrapped;  // the open content stream began with its own save
  int64_t stream_opening;  // body bytes written when the open stream's drawing began
  // The password tried by the next open (as the user password, then as the
  // owner password); wiped once tried.
  unsigned char password[32];
  size_t password_length;
  // The windows of the raw readers, kept from one reader to the next: the
  // file is only ever appended to, so bytes once read stay what they were.
  PdwRawWindow windows[PDW_RAW_WINDOWS];
  uint32_t window_clock;   // counts the uses of windows
  int32_t window_current;  // the window the last reader used
  int32_t windows_busy;    // a reader holds the windows
  // The indirect resource dictionary an edit used last, as its object text
  // (as written again, or as read), and the offset that its entry had then:
  // pages that share one dictionary read it once.
  int32_t resources_number;
  int64_t resources_offset;
  PdwText resources_text;
  // The save and restore streams that every edited page shares (numbers
  // without the base; 0 until the first edit writes them).
  int32_t wrapper_streams[2];
  // The file this context holds open for appending (device and inode), in
  // the process-wide list of held files, until its stream is closed (its
  // name is the output's, looked up from the folder held for it); its size
  // and modification time (nanoseconds) as the open or this context's last
  // write left them; held_changed once another
  // program was seen to change it; the update's bytes that are in the file
  // (written, and not taken off again); held_followed once another
  // program's bytes were seen to follow the update's, which are all in
  // their place.
  int32_t holds_file;
  uint64_t held_device;
  uint64_t held_inode;
  int64_t held_size;
  int64_t held_modified;
  int32_t held_changed;
  int64_t held_update_bytes;
  int32_t held_followed;
  PdwContext* next_holder;
  // Seams for the tests (writer/core/test_hooks.h), null in use: run
  // between the check before each write of the update and the write, after
  // the write, and before the cut of the update's bytes (or its cut back
  // to the size at the open); and taking the place of fsync and fclose for
  // the held file. before_lock runs between the open of a new document's
  // file and the taking of its locks, before_remove before a made file
  // that is not written whole is removed; lock_file takes the place of
  // flock for both kinds of file; before_name_look runs before the end of
  // a document or update written whole looks for its file at its name.
  void (*before_write)(PdwContext* ctx);
  void (*after_write)(PdwContext* ctx);
  void (*before_cut)(PdwContext* ctx);
  int (*sync_file)(int fd);
  int (*close_stream)(FILE* stream);
  void (*before_lock)(PdwContext* ctx);
  void (*before_remove)(PdwContext* ctx);
  int (*lock_file)(int fd, int operation);
  void (*before_name_look)(PdwContext* ctx);
};

// --- Raw reading of the existing file (writer/append/raw_file.cpp).

// A reader of the existing file through windows read from the file's
// descriptor (or through the context's read and seek callbacks when there
// is none); a read that no window holds replaces the window used least
// recently. Positions count from the header's "%". Bytes that this update
// wrote and that are still in the output buffer are flushed before a read
// reaches them.
struct PdwRawFile {
  PdwContext* ctx;
  int64_t size;
  // The current window (a copy of its record, for the byte reader).
  unsigned char* window;
  int64_t window_start;
  size_t window_length;
  PdwRawWindow* windows;  // the context's kept ones, or own alone
  int32_t window_count;
  int32_t current;
  PdwRawWindow own;  // a window of the reader's own when the context's are taken
  uint32_t mark;     // the context's refused allocations when the reader opened
};

// Prepares a reader over the context's existing file: it takes the
// context's kept windows (with what they hold) when no other reader has
// them, else a window of its own. Result 1, or 0 when memory runs out.
int pdw_raw_open(PdwContext* ctx, PdwRawFile* file);
// Ends the reader: kept windows go back to the context with their bytes.
void pdw_raw_close(PdwRawFile* file);
// 1 when an allocation was refused since the reader opened: what was read
// since may lack a part (a text that could not grow reads as a value that
// is not there), and the step that opened the reader fails and reports the
// memory, once.
int pdw_raw_memory_refused(const PdwRawFile* file);
// Reports what cannot be read in the file, unless an allocation was refused
// since the reader opened (the failure is then the memory's, which the
// step that opened the reader reports). Result 0.
int pdw_raw_fault(PdwRawFile* file, int code, const char* format, ...);
// The byte at position at when the current window does not hold it
// (another window, or one read there): 0..255, or -1 outside the file or
// when it cannot be read.
int pdw_raw_byte_load(PdwRawFile* file, int64_t at);
// The byte at position at: 0..255, or -1 outside the file or when it cannot
// be read.
static inline int pdw_raw_byte(PdwRawFile* file, int64_t at) {
  uint64_t offset = (uint64_t)(at - file->window_start);
  if (offset < file->window_length && at < file->size) return file->window[offset];
  return pdw_raw_byte_load(file, at);
}
// Seek callback of an appended file: positions from the start count from
// the header's "%".
int pdw_raw_seek(PdwContext* ctx, long offset, int origin);

// --- Tokens of the raw file (writer/append/raw_tokens.cpp).

// The position of the next byte that is neither white space nor part of a
// comment (the file size at the end).
int64_t pdw_raw_skip_blanks(PdwRawFile* file, int64_t at);
// 1 when keyword stands at at (compared without regard to case) and is not
// the start of a longer word.
int pdw_raw_keyword(PdwRawFile* file, int64_t at, const char* keyword);
// Reads an unsigned digit run at *at (no blanks skipped): *value (at most
// 10^15; more digits saturate), *digits its length. Result 1 when there
// was at least one digit.
int pdw_raw_digits(PdwRawFile* file, int64_t* at, int64_t* value, int* digits);
// The position just after the value that starts at at (blanks skipped
// first), as the syntax layer's scanner of values finds it. -1 when the value does not end within
// limit bytes or before the end of the file.
int64_t pdw_raw_value_end(PdwRawFile* file, int64_t at, int64_t limit);
// Appends the bytes from..to to text without comments and NUL bytes: a NUL
// inside a literal string becomes the escape "\000", elsewhere a blank.
// Result 1, or 0 when a byte cannot be read or the text cannot grow.
int pdw_raw_copy_value(PdwRawFile* file, int64_t from, int64_t to, PdwText* text);

// --- Objects of the existing file (writer/append/existing_objects.cpp).

// Reads object number's text from the old-object table's offset as
// "N G obj <value> endobj": the header must name the object, the value is
// copied by pdw_raw_copy_value. *generation (when given) receives the
// header's generation. Result 1, or 0 when the object is unknown, its
// header does not match or its value does not end in time.
int pdw_read_raw_object(PdwRawFile* file, int32_t number, PdwText* text, int32_t* generation);
// Reads object number's value alone (without header and endobj). Result 1
// or 0 as above.
int pdw_read_raw_object_value(PdwRawFile* file, int32_t number, PdwText* value);
// The first byte of object number's value (after its header): '[' for an
// array, '<' for a dictionary or stream, ... -1 when unknown.
int pdw_raw_object_kind(PdwRawFile* file, int32_t number);

// --- PDF strings and dictionaries held as text (writer/append/text_values.cpp).

// Hexadecimal digit value: "1".."9" 1..9, "A".."F" and "a".."f" 10..15,
// every other character (also "0") 0.
int pdw_hex_digit_value(int c);
// Octal digits to a value: for each character, value * 8 + (c - '0').
long pdw_octal_value(const char* text);
// Decodes the escapes of a literal string's content in place (without its
// parentheses): "\" and a line end (CR, LF or CR LF) are removed, one to
// three octal digits become that byte, b f n r t the control characters,
// any other character stands for itself; a line end without a backslash
// becomes one LF. *length is updated.
void pdw_unescape_literal(unsigned char* bytes, size_t* length);
// Decodes the string value at p (literal or hexadecimal) into out (bytes,
// not NUL-terminated for the caller). *literal tells which it was; *after
// the position after it. Result 1, or 0 when no string stands at p or it
// does not end before end.
int pdw_decode_string_value(PdwContext* ctx, const char* p, const char* end, PdwText* out,
                            int* literal, const char** after);
// Integer value of key in the first dictionary of text (signed; a real is
// cut at its point). Result 1, or 0 when the key is absent or holds no
// number.
int pdw_dict_integer(const char* text, const char* key, int64_t* value);
// The reference value of key ("n g R"): number and generation. Result 1, or
// 0 when the key is absent or its value is no reference.
int pdw_dict_reference(const char* text, const char* key, int32_t* number, int32_t* generation);
// Up to count reals of the array at p ("[a b c d]"): signed, with or without
// a point. Result the number read.
int pdw_scan_reals(const char* p, double* values, int count);

// --- Steps of the open (each result 1, or 0 with the reason reported).

// Cross-reference sections and trailers, following /Prev: the old-object
// table, the object-number base, the catalog, information and /Encrypt
// numbers and the file identifier.
int pdw_read_existing_xref(PdwContext* ctx, PdwRawFile* file);
// The /Encrypt dictionary (RC4 only) and the password check.
int pdw_read_existing_encrypt(PdwContext* ctx, PdwRawFile* file, int32_t number);
// The information entries, each kept for the update's information object.
int pdw_read_existing_info(PdwContext* ctx, PdwRawFile* file);
// Reads one entry's value (a string, decrypted when the file is encrypted)
// into the information slot or further entries. Result 1 when kept.
int pdw_read_info_entry(PdwContext* ctx, const char* key, size_t key_length, const char* value,
                        const char* value_end);
// The catalog and the page tree: every page's text.
int pdw_collect_existing_pages(PdwContext* ctx, PdwRawFile* file);

// --- The held file (writer/append/held_file.cpp). A context holds the file
// it opened for appending from the open to the close of its stream: while
// it does, every other open of that file for writing in this process (the
// same device and inode, under any name: a second append, a new document
// made over it) is refused, since it would destroy the bytes the update
// is made for. The list is locked: contexts on any threads may hold files.

// Reports that path, named for a document or an update, leads to no
// regular file (code 2).
void pdw_report_not_regular(PdwContext* ctx, const char* path);
// Reports path, named for a document or an update, as led to another file
// by the time it was opened (code 3): it is left as it is.
void pdw_report_replaced_at_open(PdwContext* ctx, const char* path);
// 1 when a context holds the file of device and inode; the open of path is
// then reported as refused.
int pdw_refuse_held_file(PdwContext* ctx, const char* path, uint64_t device, uint64_t inode);
// Locks the file of fd (open for writing: a file opened for appending, or
// the file of a new document) against other programs that honour advisory
// locks, and against the other opens of this process, until it is closed:
// with a write lock of fcntl and an exclusive lock of flock, both the open
// file description's (where flock locks are fcntl locks of the process,
// with that one lock). Result 1 (also where the file system has neither),
// or 0 with the refusal reported when another holds a lock of either kind
// on it (the locks taken are then let go).
int pdw_lock_held_file(PdwContext* ctx, const char* path, int fd);
// The checks of the name below look it up as the open did: its last part
// (ctx->out.leaf) in the folder held for it (ctx->out.folder), whatever
// the working folder is by then; path names it in the reports. A name
// leads to a file when it finds one of the same type, device and inode.
// 1 when path (followed through links) still leads to the file that opened
// describes (the fstat of its descriptor, just locked); else 0, with the
// refusal reported: another program put another file under the name, or
// removed it, as it was opened.
int pdw_locked_file_named(PdwContext* ctx, const char* path, const struct stat* opened);
// At the end of a document or update written whole to the file that
// written describes (null: unknown; what: "document" or "update"), while
// that file is still open: 1 when path (followed through links) still
// leads to that file; else 0, reported: another program renamed its own
// file onto the name as it was written, or removed the name, and the file
// written is not at path (code 3), or the name cannot be checked (code 2).
// Whatever is at the name is left alone.
int pdw_written_file_named(PdwContext* ctx, const char* path, const struct stat* written,
                           const char* what);
// Removes path, the name of a file that this context made and did not
// write whole, whose descriptor fd (-1: none) is still open and locked:
// only while the name leads to that file. A name that leads to another
// file now (another program renamed its file onto it, or made a new one
// there) is left alone, and so is one that cannot be checked, with the
// reason reported; a name that leads nowhere has nothing to remove.
void pdw_remove_made_file(PdwContext* ctx, const char* path, int fd);
// Enters the context's open stream (a regular file, just opened at path,
// the output's name) into the list, with its size as the update's start
// (ctx->append.existing_size) and its modification time. Result 1, or 0
// with the reason reported.
int pdw_hold_file(PdwContext* ctx, const char* path);
// Ends the hold (nothing happens for a context that holds no file).
void pdw_release_held_file(PdwContext* ctx);
// Before each write of the update: 1 when the file is the one read at the
// open, as it was left (the same device and inode under its name, its size
// and modification time); else 0, the change reported once, and the file
// is never written or cut again. 1 for a context that holds no file.
int pdw_held_file_unchanged(PdwContext* ctx);
// After each write of written bytes: when the file grew by exactly those
// bytes, takes its size and modification time as left and gives 1. When
// another program wrote to it meanwhile: bytes of its that came after the
// update's, all in their place, leave the result 1 (the update so far is
// whole in the file; a further write is refused as changed, and the sync
// reports them); else the bytes are taken off the file again when they
// are its last ones (whatever its size), the change is reported as by
// pdw_held_file_unchanged (saying how many of the update's bytes stay),
// and the result is 0. No byte that is not the update's is taken off. 1
// for a context that holds no file.
int pdw_note_held_file_written(PdwContext* ctx, const void* bytes, size_t written);
// Makes the held file's bytes reach the disk. Result 1, or 0 reported. An
// update that another program's bytes follow is reported (code 3) as
// written, before them.
int pdw_sync_held_file(PdwContext* ctx);
// An update that is not completed (its document abandoned, or a write,
// the sync or the close failed) is taken back: the file is cut to its size
// at the open, and nothing more is written; a file that another program
// changed is left as it is. Nothing happens for other contexts.
void pdw_roll_back_update(PdwContext* ctx);
// Closes the held file's stream; a close that fails cuts the update off
// as pdw_roll_back_update does, once the file's locks are had again (where
// flock locks are fcntl locks of the process the close let them go): a
// file that another writer holds locked by then is left as it is, with
// the report. Result 1 when the close succeeded.
int pdw_close_held_file(PdwContext* ctx);

// --- The concern's entry (document start and free).
int pdw_reset_raw_append(PdwContext* ctx);
void pdw_free_raw_append(PdwContext* ctx);

// --- Page editing (pdw_begin_existing_page and pdw_end_existing_page are in
// writer/pdw.h).

// Content streams that an edit adds to a page are drawn in layer order,
// not in the order written, so each must start from the page's initial
// graphics state: opened at save level 0, a stream begins with a save
// operator and the writer forgets what it knew of the state (the text
// decorations stay set); closing it writes the restore operator. Both do
// nothing outside a page edit. Called by the content streams' begin and end.
void pdw_existing_stream_opened(PdwContext* ctx);
void pdw_existing_stream_closing(PdwContext* ctx);
// The text of existing page index (0-based), or null.
const char* pdw_existing_page_text(const PdwContext* ctx, int32_t index);

#endif  // SHEAF_WRITER_APPEND_APPEND_STATE_H
