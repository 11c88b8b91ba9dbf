/* pdw: the PDF writer library. Public header, valid C and C++.
 *
 * A call on a document takes its writer context (PdwContext) first; the
 * calls that create one, the handle interface and a few helpers on plain
 * values do not. Results are integers; memory goes through the context's
 * callbacks. The context is opaque: it is made, changed and freed only
 * through the calls below.
 *
 * Writing a document:
 *   PdwContext* ctx = pdw_create_file("out.pdf", 14);   // or pdw_new + pdw_open_output
 *   pdw_begin_page(ctx, 612, 792, 0);                   // opens the first content stream
 *   pdw_printf(ctx, "0 0 m 100 100 l S\n");             // content goes through the stream chain
 *   pdw_end_page(ctx);
 *   int ok = pdw_finish_file(ctx);                      // 1 when the whole file was written
 * In-memory output (pdw_open_output with a null or empty path): end with
 * pdw_end_document, take the bytes with pdw_output_data and
 * pdw_output_consume, then pdw_delete.
 *
 * Why a call failed. A call says that it failed by its result (the names
 * below: PDW_OK and PDW_FAILED for calls that do one thing, PDW_NO_INDEX for
 * calls that give an index, PDW_OPEN_REFUSED and PDW_OPEN_BAD_HEADER for the
 * calls that open an existing file). The reason goes to the writer's error
 * routine, pdw_signal_error, as a code (PDW_ERR_*) and a text; it does not
 * stop the call's caller. To see the reasons, set pdw_error_text_observer
 * (the code and the formatted text of every report, with the context it
 * concerns) or pdw_error_observer (the code and the unformatted text). The
 * error handler given to pdw_new_ex is called only when the context itself
 * cannot be allocated (code PDW_ERR_RESOURCE); pdw_new_ex then gives null.
 * Some reports are warnings: PDW_ERR_LIMIT reports a value that is then
 * used all the same.
 *
 * Memory that cannot be had. Every block that the context's callbacks
 * refuse is reported with code PDW_ERR_RESOURCE (once, as memory that
 * cannot be had, never as a damaged or missing file). A call that gives a
 * result then says that it failed (a font, an image, a link, a bookmark,
 * an information value or an existing file opened for appending that
 * cannot be had). Memory refused while a document is written (in a call
 * without a result, such as pdw_begin_page, pdw_place_image or pdw_end_page,
 * in text shown, in the objects written at the document's end, or in a page
 * of an existing file that is edited) fails the output: the end
 * (pdw_end_document, pdw_finish_file, pdw_close_file_handle) gives 0, a
 * file that the open made is removed, and an appended update is taken
 * back. Memory that the system's services cannot have for the writer
 * (text converted to the system code page, installed fonts, the folder of
 * the program) counts the same: no C++ exception leaves a call. So does a
 * block that the system refuses libtiff while it reads a TIFF image, apart
 * from the few that libtiff itself cannot do without (pdw_open_image says
 * which, and what is bounded there).
 *
 * Threads. Calls on distinct contexts and distinct handles may run on any
 * threads at once: what the process shares (the handle table, the files held
 * open for appending, the installed fonts found) is locked, and each
 * context's resource configuration, fonts and encodings are its own. Not
 * allowed: one context or one handle used by two threads at once (a thread
 * may hand it on to another when it is done with it), and setting the error
 * observers while other threads use the library. The observers are
 * variables of the process, shared by every context and read without a
 * lock: set them before other threads use the library, and give one that may
 * be called on each thread that makes writer calls.
 */
#ifndef PDW_H
#define PDW_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "pdw_keywords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks what the shared library exports; everything else of the writer is
 * hidden in it. */
#if defined(__GNUC__) || defined(__clang__)
#define PDW_API __attribute__((visibility("default")))
#else
#define PDW_API
#endif

typedef struct PdwContext PdwContext;

/* Result values. */
#define PDW_OK 1     /* done */
#define PDW_FAILED 0 /* not done; the reason was reported */
/* Of the calls that give an index (fonts, images, colour spaces): nothing
 * was found, opened or added. */
#define PDW_NO_INDEX (-1)
/* Of the calls that open an existing file (pdw_open_existing_file,
 * pdw_open_for_append, pdw_open_file_handle): the file cannot be used, or
 * it does not begin with an accepted PDF header. */
#define PDW_OPEN_REFUSED (-1)
#define PDW_OPEN_BAD_HEADER (-3)
/* Of pdw_load_encoding_file: the file could not be loaded. */
#define PDW_ENCODING_NOT_LOADED (-3)

/* Error codes of the reports (see "Why a call failed" above). */
#define PDW_ERR_RESOURCE 1 /* a resource could not be obtained */
#define PDW_ERR_IO 2       /* input or output failed */
#define PDW_ERR_STATE 3    /* wrong state, not found, not allowed in this version */
#define PDW_ERR_RANGE 9    /* a value out of range */
#define PDW_ERR_FORMAT 10  /* format, table or compression failure */
#define PDW_ERR_LIMIT 11   /* a value outside a limit, reported and then used */
/* Code 0, without a name: a call in the wrong scope, made where it does not
 * belong (a page call with no page open, pdw_begin_page with a page open, a
 * call outside a document, pdw_delete on a document still open); the text
 * names the call. */

/* Origins of the seek callback. */
#define PDW_SEEK_START 0
#define PDW_SEEK_CURRENT 1
#define PDW_SEEK_END 2

/* Callbacks; all receive the context first. */
typedef void (*PdwErrorHandler)(PdwContext* ctx, int code, const char* text);
typedef void* (*PdwAllocFn)(PdwContext* ctx, size_t size, const char* text);
typedef void* (*PdwReallocFn)(PdwContext* ctx, void* block, size_t size, const char* text);
typedef void (*PdwFreeFn)(PdwContext* ctx, void* block);
typedef size_t (*PdwWriteFn)(PdwContext* ctx, const void* bytes, size_t length);
typedef size_t (*PdwReadFn)(PdwContext* ctx, void* buffer, size_t length);
typedef int (*PdwSeekFn)(PdwContext* ctx, long offset, int origin); /* origin PDW_SEEK_* */
typedef long (*PdwTellFn)(PdwContext* ctx);

/* Life cycle. pdw_new makes a context with the default memory callbacks
 * (over malloc, realloc and free) and no error handler; pdw_new_default is
 * the same call. pdw_new_ex takes the error handler and the memory
 * callbacks (without all three of alloc, realloc and free, the defaults are
 * taken for all three). Each gives the new context, in object scope (no
 * document yet), or null when it cannot be allocated. */
PDW_API PdwContext* pdw_new(void);
PDW_API PdwContext* pdw_new_default(void);
PDW_API PdwContext* pdw_new_ex(PdwErrorHandler error, PdwAllocFn alloc, PdwReallocFn realloc,
                               PdwFreeFn free_fn, void* user);
/* Frees the context; a document still open is dropped without being written
 * (reported, code 0). pdw_release is the same call. */
PDW_API void pdw_delete(PdwContext* ctx);
PDW_API void pdw_release(PdwContext* ctx);
/* 1 when ctx is a live context (not null, magic number in place). */
PDW_API int pdw_context_valid(const PdwContext* ctx);

/* The writer's error routine: every failed check reports here. It does
 * nothing; the caller goes on or returns as its own rules say. */
PDW_API void pdw_signal_error(PdwContext* ctx, int code, const char* format, ...);
/* When set, pdw_signal_error passes each report (context, code, format) to
 * this function; null by default. Both observers are shared by every
 * context of the process. */
typedef void (*PdwErrorObserver)(PdwContext* ctx, int code, const char* format);
PDW_API extern PdwErrorObserver pdw_error_observer;
/* When set, pdw_signal_error also formats each report (with the writer's
 * formatter, into a buffer of its own, or growing text when it is longer)
 * and passes the text to this function: every report, also one of memory
 * that cannot be had (a long one then cut to the buffer's length). */
typedef void (*PdwErrorTextObserver)(PdwContext* ctx, int code, const char* text);
PDW_API extern PdwErrorTextObserver pdw_error_text_observer;

/* Default memory callbacks. */
PDW_API void* pdw_default_alloc(PdwContext* ctx, size_t size, const char* text);
PDW_API void* pdw_alloc_zeroed(PdwContext* ctx, size_t size, const char* text);
PDW_API void* pdw_default_realloc(PdwContext* ctx, void* block, size_t size, const char* text);
PDW_API void pdw_default_free(PdwContext* ctx, void* block);

/* Allocation helpers over the context's callbacks. pdw_alloc_array checks
 * count * size for overflow. Freeing null does nothing. */
PDW_API void* pdw_alloc(PdwContext* ctx, size_t size);
PDW_API void* pdw_alloc_array(PdwContext* ctx, size_t count, size_t size);
PDW_API void* pdw_realloc_array(PdwContext* ctx, void* block, size_t count, size_t size);
PDW_API void pdw_free(PdwContext* ctx, void* block);

/* Documents. pdw_create_file makes a context and starts a document at path
 * (version: PDF version times ten, 10 to 18; any other is reported at the
 * end with code 11: one below 10 counts as 1.7 from the open on, with the
 * limits of 1.7, one above 18 is written as PDF 1.7); null on failure.
 * pdw_open_output starts a new document on ctx written to path: null or ""
 * keeps it in memory, "-" writes to the standard output; result PDW_OK, or
 * PDW_OPEN_REFUSED (-1). The version rises to what the document's features
 * need (pdw_setup_encryption; compression 1.2; TrueType fonts 1.1, Type 0
 * fonts and CFF programs 1.2, CID-keyed fonts 1.3 or their CMap's version,
 * see pdw_find_font; web, file and launch links 1.1, a link's border style
 * (/BS) 1.6; page transitions 1.1; separations 1.3; image masks 1.3; a
 * progressive JPEG 1.3; the BleedBox, TrimBox and ArtBox 1.3), and the file
 * says the version it has at the end. A feature that needs more than a
 * header that has left the output for good (in-memory output already
 * taken, an output that cannot seek back) is reported with code 3; a font,
 * colour space, encryption, progressive JPEG or page box is then refused, a
 * link's border style left out (its /Border array is kept), and the others
 * are written all the same. An appended update keeps its file's version.
 * A name that leads to a stream takes the document as "-" takes it to the
 * standard output: a FIFO or a pipe (a link to one too, as /dev/stdout
 * where the standard output is a pipe) that a reader has open, or a
 * character device (as /dev/null). It is written straight through, never
 * locked, emptied, removed or looked for at its name at the end; where it
 * cannot seek, its header counts as having left the output with the first
 * bytes that do. A FIFO that nothing reads is refused at once, never
 * waited for (code 2, "<path> is a FIFO that nothing reads"); a name that
 * leads to anything else that is no regular file (a folder, a socket, a
 * block device) is refused without being opened (code 2, "<path> is not a
 * regular file"). Where /proc is missing (a chroot, a sandbox or a
 * container without it), a file found at the name is opened by the name
 * again and taken only when it is the file found (of the same type,
 * device and inode): a file renamed onto the name between the look and
 * that open is refused once opened, one of another kind as above, another
 * regular file or stream as a name taken by another program (code 3,
 * "<path> was replaced or removed by another program as it was opened; it
 * is left as it is").
 * The name is looked up at the open and at every later look at it (the
 * checks below, the removal of a made file) from the folder it was found
 * in at the open, which the context holds until the end: a relative name
 * leads to the same place after the working folder has changed. A
 * document written whole ends with 1 only while its path still leads to
 * the file written (of the same type, device and inode), looked for once
 * its last byte is written and before its file is closed, so that no file
 * made at the name meanwhile can have been given its inode number: when
 * another program renamed its own file onto the name as the document was
 * written (as careful programs save), or removed the name (and made a file
 * or a FIFO there), the end gives 0 and reports it (code 3, "<path> was
 * replaced or removed by another program as the document was written; the
 * document is not at that path"), and whatever is at the name is left
 * alone.
 * A file that the open made is removed again when the document is not written
 * whole: pdw_delete on an open document, an end that fails or is refused in
 * pdw_finish_file, a write or a close that fails. It is removed while the
 * document still holds its locks (before the file's close, once its bytes are
 * flushed; after a close that fails, once the locks are had again, and only
 * while the file is as the document left it: one that another writer holds or
 * wrote by then is left and reported), and only while the name still leads to
 * it; a name that leads to another file by then (another program renamed its
 * file onto it, as careful programs save, or made one there) is left alone and
 * reported (code 3, "<path> leads to another file now; it is left as it is"),
 * and so is one that cannot be checked (code 2). POSIX removes names
 * unconditionally: a program that ignores the locks and renames its file onto
 * the name between that check and the removal still loses its file. A file
 * that was at the path before the open is never
 * removed; the open has emptied it, and it keeps what was written. A file
 * that a context or handle of this process holds open for appending, or that
 * another program holds locked (as its writer does while it appends), is
 * refused (reported) and left as it is. The open takes two advisory locks of
 * the file's open file description before it empties the file, and holds
 * them until the file is closed: a write lock of fcntl (F_OFD_SETLK) and an
 * exclusive flock, taken without waiting, since programs take either kind
 * and on Linux neither sees the other. A lock of another open of the file of
 * either kind (of fcntl: an open file description's or a process's, read or
 * write; of flock: exclusive or shared) refuses the file ("<path> is locked
 * by another program; it is left as it is", code 3); a file system without
 * one kind leaves the other, and where flock locks are fcntl locks of the
 * process (some network file systems) the flock alone is held (it is then
 * released whenever this process closes any descriptor of the file), so that
 * the open does not refuse itself. A file that the open made and another
 * writer opened and locked before this open could is refused the same way
 * and never removed: it keeps what that writer writes; one that such a
 * writer has written to and closed by the time the locks are taken is
 * refused too and keeps its bytes (code 3, "<path> was written by another
 * program as it was opened; it is left as it is"). Once its locks are
 * taken the name must still lead to the file opened: when another program
 * put its own file there (or removed the name) meanwhile, the open is
 * refused (code 3, "<path> was replaced or removed by another program as it
 * was opened; it is left as it is"), and nothing under the name is touched.
 * While the file is open no context or handle of this process, nor another
 * program whose writer honours either lock, appends to the file or makes a
 * new document over it (each is refused as "locked by another program").
 * With "-" the document starts where the standard output stands (after bytes
 * written there before); the header is written again at that start, never
 * over the bytes before it. A standard output opened for appending (>>)
 * takes every write at its end: its header counts as having left the output
 * with the first bytes that do. */
PDW_API PdwContext* pdw_create_file(const char* path, int32_t version);
PDW_API int pdw_open_output(PdwContext* ctx, const char* path);
/* Writes the rest of the document, frees it, returns to object scope.
 * Result 1 when the whole file was written (and its path still leads to it,
 * see pdw_create_file and pdw_open_existing_file), 0 otherwise. A new document
 * without pages is refused (code 3, result 0): nothing is written and the
 * document stays open, so that a page can be added and the document ended
 * again. A context without an open document (none started, an open that
 * was refused, a document ended already) gives 0 and writes nothing. */
PDW_API int pdw_end_document(PdwContext* ctx);
/* Ends the document and releases the context. Result 1 when the whole file
 * was written, 0 otherwise (a new document without pages among them). */
PDW_API int pdw_finish_file(PdwContext* ctx);
/* 1 while no write failed and no allocation of the output failed. */
PDW_API int pdw_output_ok(const PdwContext* ctx);
/* In-memory output: the bytes not yet taken, and taking them. */
PDW_API const unsigned char* pdw_output_data(const PdwContext* ctx, size_t* length);
PDW_API void pdw_output_consume(PdwContext* ctx, size_t length);
/* The encoding of stamp and text items: that of the system code page
 * (stamp texts below), "1252" for Windows-1252; unless keep_page, the
 * default page size of 594 x 792 points and no rotation. */
PDW_API void pdw_reset_page_defaults(PdwContext* ctx, int keep_page);

/* Pages. pdw_begin_page opens a new page, added after the last one; pass 0
 * as insert_position (a new document ignores any other value; only the
 * sheaf program's update of a parsed document inserts pages). A file opened
 * for appending (pdw_open_existing_file, pdw_open_for_append,
 * pdw_open_file_handle) takes no new pages: pdw_begin_page reports "no new
 * pages in an appended update" (code 3) and opens none; its existing pages
 * take new content through pdw_begin_existing_page or the stamps of a
 * handle. pdw_end_page closes the open page (its content streams and links
 * are written now, its page object at the document end); pdw_close_page is
 * the same call. */
/* Page sides: a side that is not a finite number above 0 is refused (code
 * 9, no page). From PDF 1.3 on a side outside 3 to PDW_MAX_PAGE_SIZE points
 * is reported (code 11), in PDF 1.2 one outside 72 to 3240 (code 3), and
 * the page is written at the size asked all the same; PDF 1.0 and 1.1 set
 * no limits. The image of an image stamp must measure less than
 * PDW_MAX_PAGE_SIZE pixels on both sides. */
#define PDW_MAX_PAGE_SIZE 14400
PDW_API void pdw_begin_page(PdwContext* ctx, float width, float height, int32_t insert_position);
PDW_API void pdw_end_page(PdwContext* ctx);
PDW_API void pdw_close_page(PdwContext* ctx);
/* Rotation of the pages written from now on: 0, 90, 180 or 270. */
PDW_API int pdw_set_page_rotation(PdwContext* ctx, int32_t degrees);
/* Page boxes of the open page besides the media box. Result 1, or 0 for
 * an unknown box, outside a page, or a BleedBox, TrimBox or ArtBox (PDF
 * 1.3) that a header already gone cannot say (see pdw_create_file). */
#define PDW_BOX_CROP 0
#define PDW_BOX_BLEED 1
#define PDW_BOX_TRIM 2
#define PDW_BOX_ART 3
PDW_API int pdw_set_page_box(PdwContext* ctx, int which, float llx, float lly, float urx,
                             float ury);

/* Page content and raw output: everything written goes through the stream
 * chain of the open stream (compression, encryption), or straight to the
 * output outside a stream. */
PDW_API void pdw_write_bytes(PdwContext* ctx, const void* bytes, size_t length);
PDW_API void pdw_write_string(PdwContext* ctx, const char* text);
PDW_API void pdw_write_char(PdwContext* ctx, int c);
PDW_API void pdw_printf(PdwContext* ctx, const char* format, ...);
PDW_API void pdw_vprintf(PdwContext* ctx, const char* format, va_list args);

/* Document information: value slots. */
#define PDW_INFO_KEYWORDS 0
#define PDW_INFO_SUBJECT 1
#define PDW_INFO_TITLE 2
#define PDW_INFO_CREATOR 3
#define PDW_INFO_AUTHOR 4
#define PDW_INFO_PRODUCER 5
#define PDW_INFO_CREATION_DATE 6 /* a whole date text, as between the parentheses */
#define PDW_INFO_MOD_DATE 7      /* kept, not written: the time of writing is */
#define PDW_INFO_TRAPPED 8       /* kept, not written */
#define PDW_INFO_SLOTS 9
/* Sets a value (a copy of length bytes); null bytes unset it. utf16 says
 * whether the bytes are UTF-16BE; a UTF-16 value without the byte-order
 * mark gets one. 8-bit values are written as they are, and PDF readers read
 * them as PDFDocEncoding (Latin-1's letters at their places; 0x80 to 0xA0
 * differ from Windows-1252); UTF-16 holds any character. Result 1, or 0 for
 * a bad slot or a failed allocation. */
PDW_API int pdw_set_info(PdwContext* ctx, int slot, const void* bytes, size_t length, int utf16);
/* The same for an 8-bit text up to its NUL. */
PDW_API int pdw_set_info_text(PdwContext* ctx, int slot, const char* text);
/* Adds a further entry. The key "Trapped" is written as a name. Result 1 or 0. */
PDW_API int pdw_add_info_entry(PdwContext* ctx, const char* key, const void* bytes, size_t length,
                               int utf16);

/* Outlines. Destination kinds: XYZ (the page with the view's zoom and left
 * edge kept, and its top at the entry's y position when that is 1..99999,
 * else the view's top kept as well: /XYZ null null 0), Fit, FitH, FitV,
 * FitB. */
#define PDW_DEST_XYZ 0
#define PDW_DEST_FIT 1
#define PDW_DEST_FITH 2
#define PDW_DEST_FITV 3
#define PDW_DEST_FITB 4
/* Adds a bookmark to the current page under the entry at parent (0: top
 * level); title is an 8-bit text (read as PDFDocEncoding, as information
 * values are), or UTF-16 starting with FE FF and ending in two NULs. Result
 * the new index (1..), or 0 when the context is not valid, the title is
 * null, the parent is not an existing entry, no page has been begun yet or
 * memory runs out. */
PDW_API int32_t pdw_add_bookmark(PdwContext* ctx, const char* title, int32_t parent, int32_t open);
/* Destination kind of the bookmarks added from now on (PDW_DEST_*). */
PDW_API int pdw_set_bookmark_dest_kind(PdwContext* ctx, int32_t kind);
/* Destination y position of one bookmark (used when 1..99999). */
PDW_API int pdw_set_bookmark_y(PdwContext* ctx, int32_t index, int32_t y);

/* Page transitions: the code (PDW_EFFECT_*) is written into each page
 * dictionary; the value (a duration) is kept. */
#define PDW_EFFECT_NONE 0
#define PDW_EFFECT_SPLIT 1
#define PDW_EFFECT_BLINDS 2
#define PDW_EFFECT_BOX 3
#define PDW_EFFECT_WIPE 4
#define PDW_EFFECT_DISSOLVE 5
#define PDW_EFFECT_GLITTER 6
#define PDW_EFFECT_REPLACE 7
PDW_API int pdw_set_page_effect(PdwContext* ctx, int32_t code);
PDW_API void pdw_set_page_effect_value(PdwContext* ctx, int32_t value);

/* Graphics state. Ten save levels, each with its graphics, text and colour
 * state; matrices are six values a b c d e f. A scale of 0 is reported
 * (code 9) and still applied. */
PDW_API int pdw_save_state(PdwContext* ctx);
PDW_API int pdw_restore_state(PdwContext* ctx);
PDW_API int pdw_concat_matrix(PdwContext* ctx, const float m[6]);
PDW_API int pdw_translate(PdwContext* ctx, float tx, float ty);
PDW_API int pdw_scale(PdwContext* ctx, float sx, float sy);
PDW_API int pdw_rotate(PdwContext* ctx, float degrees);
/* Line parameters. Values out of range are ignored; values equal to the
 * current level's write nothing. Results 1 when the value was taken. */
PDW_API int pdw_set_line_width(PdwContext* ctx, float value);
PDW_API int pdw_set_line_cap(PdwContext* ctx, int32_t value);
PDW_API int pdw_set_line_join(PdwContext* ctx, int32_t value);
PDW_API int pdw_set_miter_limit(PdwContext* ctx, float value);
PDW_API int pdw_set_flatness(PdwContext* ctx, float value);
/* A dash of on and off lengths; both 0: a solid line. */
PDW_API int pdw_set_dash(PdwContext* ctx, float on, float off);
/* Paths. move-to and rectangle begin a path; stroke and fill paint and end
 * it. */
PDW_API int pdw_move_to(PdwContext* ctx, float x, float y);
PDW_API int pdw_line_to(PdwContext* ctx, float x, float y);
PDW_API int pdw_rect(PdwContext* ctx, float x, float y, float width, float height);
PDW_API int pdw_stroke_path(PdwContext* ctx);
PDW_API int pdw_fill_path(PdwContext* ctx);

/* Colour. which: "fill", "stroke" or "both"; space: "gray", "rgb", "cmyk",
 * "spot" (c1 the colour-space index, c2 the tint) or "pattern" (c1 the
 * pattern index); keywords are exact, in lower case. Result 1 when the
 * colour was taken; 0 when it was not: an unknown keyword or an index that
 * names no entry (reported, code 9), a gray or RGB component outside 0..1
 * (reported, code 11) or a CMYK component outside 0..1 (not reported). */
PDW_API int pdw_set_color(PdwContext* ctx, const char* which, const char* space, float c1, float c2,
                          float c3, float c4);
PDW_API int pdw_set_gray(PdwContext* ctx, const char* which, float gray);
PDW_API int pdw_set_rgb(PdwContext* ctx, const char* which, float r, float g, float b);
PDW_API int pdw_set_cmyk(PdwContext* ctx, const char* which, float c, float m, float y, float k);
PDW_API int pdw_set_spot_color(PdwContext* ctx, const char* which, int32_t index, float tint);
PDW_API int pdw_set_pattern_color(PdwContext* ctx, const char* which, int32_t index);
/* Colour-space entry types. */
#define PDW_COLORSPACE_PATTERN 7
#define PDW_COLORSPACE_SEPARATION 8
/* Adds a separation (with its colorant name) or a pattern colour space
 * whose base is the current fill colour; result the entry's index, or
 * PDW_NO_INDEX. */
PDW_API int32_t pdw_add_colorspace(PdwContext* ctx, int32_t type, const char* name);

/* Font resources. The resource configuration is a text file that maps, per
 * category, a name to a file; fonts and encoding files are found by name
 * through it. It is the file that the environment variable SHEAF_RESOURCES
 * names when that is set and not empty, else "sheaf.res" beside the running
 * program when there is one, else the file installed with the library
 * (share/sheaf/sheaf.res under its prefix: pkg-config --variable=resourcefile
 * pdw), which lists the URW Type 1 fonts and the DejaVu, Liberation, IPA and
 * UnDotum TrueType fonts that were installed when the library was built.
 * It is read once per context. Format:
 *   header lines, up to and including the first line beginning with "."
 *   /folder          outside a section: the entries that follow get "folder/"
 *   FontAFM          a line opens a section of that category
 *   Name=file.afm    an entry; "Name==file" takes the file without a folder
 *   .                closes the section
 * "%" starts a comment unless written "\%"; a line ending in "\" goes on on
 * the next line. A lookup gives the file of the first entry with that key,
 * or null; with load 1 the file is read on first need. */
#define PDW_RESOURCE_OUTLINE "FontOutline" /* TrueType, OpenType, Type 1 outlines */
#define PDW_RESOURCE_AFM "FontAFM"
#define PDW_RESOURCE_ENCODING "Encoding"
#define PDW_RESOURCE_PFM "FontPFM"
PDW_API const char* pdw_lookup_resource(PdwContext* ctx, const char* category, const char* key,
                                        int load);
/* Loads an encoding file (Unicode values or glyph names by code) into the
 * first free encoding slot under the given name; result the slot (3..127),
 * or PDW_ENCODING_NOT_LOADED with no slot taken. */
PDW_API int pdw_load_encoding_file(PdwContext* ctx, const char* path, const char* name);
/* Glyph names and Unicode values: 0 or null when unknown. */
PDW_API unsigned pdw_glyph_name_to_unicode(PdwContext* ctx, const char* name);
PDW_API const char* pdw_unicode_to_glyph_name(PdwContext* ctx, unsigned value);

/* Images. An image is opened from a file into the document at once (its
 * objects are written then) and placed any number of times, on any page,
 * until it is closed. type: "tiff", "jpeg", "gif" or "png" (any case);
 * options: PDW_IMAGE_OPTION_* (writer/pdw_keywords.h, which says what each
 * format takes), with page as its value, or null or "". A PNG's alpha
 * channel is dropped (the image is drawn opaque); a transparent colour
 * that a PNG or GIF file names becomes a colour-key mask. Result the image
 * index, or PDW_NO_INDEX. Memory that cannot be had while a file is read
 * (the whole file, as for font files too, a PNG's rows, or a line of an
 * encoding file or of the resource configuration) is reported with code 1
 * ("no memory to read <file>"), not as a file that cannot be read (code 2)
 * nor as a damaged file (code 10).
 * A TIFF file is read through libtiff, whose blocks do not come through
 * the context's callbacks; they are bounded instead. While libtiff reads a
 * directory it may have no block larger than 8 times the file's size, and
 * while it decodes an image none larger than that or than 4 of the page's
 * strips or tiles decoded, whichever is larger; never less than 4 MiB, nor
 * more than 1 GiB. A block that a file's declared sizes would need beyond
 * that (a strip or tile of more than 1 GiB decoded) is refused by libtiff,
 * and the image as a damaged file (code 10).
 * A block that the system refuses libtiff is reported as memory that cannot
 * be had (code 1, "no memory for image <file>"), and what libtiff opened
 * without it is not read further. Left to libtiff 4.5: a refusal of one of
 * its own small blocks after which libtiff reads through the pointer it
 * lacks inside its own open, directory read or close, namely the block
 * that its list of tag definitions grows into when the file's compression
 * adds a codec's tags, and its list of a directory's other tag values (a
 * white point, an ink set, a page number); the program then ends by
 * SIGSEGV.
 * As every file the writer opens by name (fonts, encoding files, the
 * resource configuration, a file opened for appending), the image file is
 * read only when it is a regular file; the open never waits for a FIFO's
 * writer, but waits, as a plain open does, for a lease on the file (as a
 * file server holds) to be broken. The file so waited for is the regular
 * file that the name led to when the lease was met, even if another file
 * (a FIFO) is renamed onto the name meanwhile; it is reopened through
 * /proc/self/fd. Where /proc is missing, the name itself is opened again
 * without waiting, again and again until the lease is broken, and what it
 * opened is read only when it is the file that the name led to (of the
 * same type, device and inode): a FIFO renamed onto the name in that
 * moment is opened (without waiting for its other end), then refused. */
PDW_API int32_t pdw_open_image(PdwContext* ctx, const char* type, const char* file_name,
                               const char* options, int32_t page);
/* Type codes of the two calls below. */
#define PDW_IMAGE_TYPE_TIFF 1
#define PDW_IMAGE_TYPE_JPEG 2
#define PDW_IMAGE_TYPE_GIF 3
#define PDW_IMAGE_TYPE_PNG 4
PDW_API int32_t pdw_open_image_file(PdwContext* ctx, int32_t type, const char* file_name);
/* A page (from 1) of a multi-page TIFF file; for other types as above. */
PDW_API int32_t pdw_open_image_page(PdwContext* ctx, int32_t type, const char* file_name,
                                    int32_t page);
/* Draws the image with its lower-left corner at (x, y), scale units a pixel. */
PDW_API void pdw_place_image(PdwContext* ctx, int32_t index, float x, float y, float scale);
PDW_API void pdw_close_image(PdwContext* ctx, int32_t index);
/* Width (selector 1) or height (2) of an open image in pixels; -1 for any
 * other selector, 0 for an index that is not open. */
PDW_API float pdw_get_image_size(PdwContext* ctx, int32_t selector, int32_t index);

/* Fonts. A font is found by name in an encoding and becomes an entry of
 * the document's font table; the result is its index, or PDW_NO_INDEX.
 * Encodings:
 * "WinAnsi" (or "1252"), "MacRoman", "EBCDIC", an encoding file that the
 * resource configuration names, the system code page that SHEAF_CODEPAGE
 * names (an encoding of its characters, in which a standard text font
 * shows a character that it has no glyph for as "?"; a code page that is
 * not 8-bit with printable ASCII as itself, such as UTF-8 or UTF-16, is
 * refused with code 3), "builtin" (the font's own encoding), or a
 * predefined CMap ("UniJIS-UCS2-H", ...), which makes a CID-keyed CJK font
 * (PDF 1.3 and later). The 14 standard fonts ("Helvetica", "Times-Roman",
 * ...) need no file; other fonts are found through the resource
 * configuration (AFM or PFM metrics, TrueType and OpenType font files;
 * with embed 1 also the font program). A TrueType or OpenType font file in
 * an 8-bit encoding ("WinAnsi", ...) with embed 1 is embedded whole: the
 * whole font file, or an OpenType font's whole CFF program. "Identity-H"
 * with embed 1 and a TrueType font file makes a font that shows UTF-8 text
 * through two-byte codes of its own and embeds a subset of the glyphs
 * shown; so does any embedded CJK TrueType font. A CJK TrueType font not
 * embedded takes the predefined CMap of its character set (Shift-JIS, UHC,
 * GBK, Big5 codes). The document's version rises to what the font needs:
 * a TrueType font, with or without its program, PDF 1.1; a CFF program
 * and a font shown through two-byte codes (a Type 0 font with a ToUnicode
 * map) 1.2, or its CMap's version when that is later; a CID-keyed font
 * with a predefined CMap 1.3, or its CMap's version when that is later.
 * Asking again for a name and encoding gives the same index. */
PDW_API int pdw_find_font(PdwContext* ctx, const char* name, const char* encoding, int32_t embed);
/* An installed font of the system, by name. */
PDW_API int pdw_load_system_font(PdwContext* ctx, const char* name, int32_t embed);
/* The font index and size of the current text state (code 3 when no font
 * is selected; the stored values are still given). */
PDW_API int pdw_get_current_font(PdwContext* ctx);
PDW_API float pdw_get_font_size(PdwContext* ctx);

/* Text. On the open page: select a font (index from pdw_find_font) at a
 * size, which also sets the leading to the size; set the text position;
 * show a string at the position (which then moves on by the string's
 * width), at (x, y), or on the next line (the line's start x, one leading
 * down). Strings are 8-bit codes of the font's encoding: Windows-1252
 * for "WinAnsi" (or "1252"), each byte one character, so that UTF-8 is not
 * decoded ("\xC3\xA9" shows as two characters, not as an e acute); two-byte
 * codes of the CMap for CID-keyed fonts; UTF-8 for a font that embeds a
 * subset. The _n forms take a byte count (0: up to the NUL). Showing with
 * no font selected writes nothing (code 3). Results 1 when the operation
 * was done, 0 otherwise. */
PDW_API int pdw_set_font(PdwContext* ctx, int32_t index, float size);
PDW_API int pdw_set_text_position(PdwContext* ctx, float x, float y);
PDW_API int pdw_show_text(PdwContext* ctx, const char* text);
PDW_API int pdw_show_text_n(PdwContext* ctx, const char* text, size_t length);
PDW_API int pdw_show_text_at(PdwContext* ctx, const char* text, float x, float y);
PDW_API int pdw_show_text_at_n(PdwContext* ctx, const char* text, size_t length, float x, float y);
PDW_API int pdw_continue_text(PdwContext* ctx, const char* text);
PDW_API int pdw_continue_text_n(PdwContext* ctx, const char* text, size_t length);
/* The width of a string in a font at a size, with the current text
 * state's spacings and scaling (0 for CID-keyed fonts). */
PDW_API float pdw_string_width(PdwContext* ctx, const char* text, int32_t font, float size);
PDW_API float pdw_string_width_n(PdwContext* ctx, const char* text, size_t length, int32_t font,
                                 float size);
/* The text-decoration setting: 1 underlines every string shown from now
 * on, until 0 or the end of the page. */
PDW_API int pdw_set_underline(PdwContext* ctx, int32_t on);

/* Encryption kinds of the document being written. */
#define PDW_ENCRYPTION_NONE 0
#define PDW_ENCRYPTION_RC4 1 /* RC4; any kind but none and AES means RC4 */
#define PDW_ENCRYPTION_AES 3 /* AES-128 */

/* Bit numbers of the permission word (bit 1 the lowest). */
#define PDW_PERMISSION_PRINT 3
#define PDW_PERMISSION_MODIFY 4
#define PDW_PERMISSION_COPY 5
#define PDW_PERMISSION_ANNOTATE 6
#define PDW_PERMISSION_FILL_FORMS 9
#define PDW_PERMISSION_EXTRACT 10
#define PDW_PERMISSION_ASSEMBLE 11
#define PDW_PERMISSION_PRINT_HIGH 12
/* Sets one bit of a permission word (a bit given twice is set once);
 * returns word. Bits outside 1..32 change nothing. */
PDW_API int32_t* pdw_add_permission_bit(int32_t* word, int32_t bit);
/* Encrypts the document being written with the standard security handler:
 * PDW_ENCRYPTION_RC4 with a key of 5 bytes (revision 2) or 16 bytes
 * (revision 3), or PDW_ENCRYPTION_AES with 16 bytes (AES-128, revision 4).
 * permissions: a word made with pdw_add_permission_bit. Passwords are
 * bytes with their lengths (null: empty); the first 32 bytes count. An
 * empty owner password is taken to be the user password, so that the owner
 * rights are never open to everyone. Every string and stream written
 * afterwards is encrypted, also with compression off. Call on a new
 * document before its first object. The document's version rises to what
 * the encryption needs: PDF 1.6 for AES-128, 1.4 for a 16-byte RC4 key,
 * 1.1 for a 5-byte one. PDW_ENCRYPTION_NONE switches encryption off.
 * Result 1, or 0 (nothing changed) for an unsupported kind and key length,
 * a call after the first object or on an update, or in-memory output whose
 * header, already taken, says a lower version than the encryption needs. */
PDW_API int pdw_setup_encryption(PdwContext* ctx, int32_t kind, int32_t permissions,
                                 int32_t key_length, const void* owner, size_t owner_length,
                                 const void* user, size_t user_length);

/* Appending to an existing PDF file (classic cross-reference tables, no
 * encryption or RC4 encryption). The file is opened by name and edited in
 * place: every page keeps its content, and new content is added in an
 * incremental update written by pdw_end_document or pdw_finish_file; the
 * bytes already in the file are never changed, and no page is added (see
 * pdw_begin_page).
 *   int code;
 *   PdwContext* ctx = pdw_open_existing_file("in.pdf", &code);  // null: code < 0
 *   pdw_begin_existing_page(ctx, 0);                  // the first page, for new content
 *   pdw_printf(ctx, "0 0 m 100 100 l S\n");
 *   pdw_end_existing_page(ctx, 0);
 *   pdw_finish_file(ctx);
 * Codes: PDW_OPEN_BAD_HEADER the file does not begin with an accepted PDF
 * header (%PDF-1.1 to %PDF-1.7, %PDF-2.0) within its first 16 bytes;
 * PDW_OPEN_REFUSED any other refusal (no file, not a regular file, a
 * read-only file, a file that another context or handle of this process
 * holds open for appending, damaged or unsupported cross-reference data
 * such as a cross-reference stream, AES encryption, a password that does not
 * fit, a file that another program has locked with fcntl or flock), reported
 * to the error routine. A refused file is left as it was. A context holds
 * its file until the document ends or the context is deleted, with the
 * advisory locks that pdw_create_file takes (a write lock of fcntl and an
 * exclusive flock, or where flock locks are fcntl locks the flock alone),
 * which other programs may honour. The update is written only to the file as
 * it was read: when another program changed it meanwhile (its size or
 * modification time, or another file under its name), the update is refused
 * (reported), the end gives 0 and the file is left as that program wrote it.
 * An update that is not written whole (a write, the sync to the disk or the
 * close failed) is taken back: the file is cut to its size at the open. A
 * program that ignores the locks can still write to the file while the update
 * is written. Bytes of the update are then taken off only while they are
 * proven the update's and are the file's last ones (whatever that program
 * left before them), never with a byte of that program's; update bytes that
 * stay before that program's are counted in the report ("the update is not
 * written whole: N of its bytes stay in the file"). Bytes that it appends
 * right after the update's last write leave the update whole in the file,
 * before them: the end gives 1 and reports them (code 3). Only bytes that it
 * appends between the writer's last look at the file's size and the cut
 * itself go with the update's. The name is looked up, at the open and at
 * every later look at it, from the folder it was found in at the open, as
 * for pdw_create_file: a relative name leads to the same place after the
 * working folder has changed. An update written whole ends with 1 only
 * while the path still leads to the file, looked for once the update is
 * synced and before the file is closed (see pdw_create_file): when another
 * program renamed its own file onto the name as the update was written, or
 * removed the name, the end gives 0 and reports it (code 3, "<path> was replaced or removed
 * by another program as the update was written; the update is not at that
 * path"), and whatever is at the name is left alone. An update cut back
 * after a close that fails is cut once the file's locks are had again: a
 * file that another writer holds locked by then keeps the update, reported
 * ("<path> is locked by another program; it is left as it is"). */
PDW_API PdwContext* pdw_open_existing_file(const char* path, int* code);
/* The same on a context of the caller's (in object scope); result PDW_OK,
 * PDW_OPEN_REFUSED or PDW_OPEN_BAD_HEADER. */
PDW_API int pdw_open_for_append(PdwContext* ctx, const char* path);
/* The password that the next open tries on an encrypted file, as the user
 * password and then as the owner password (null: the empty password). It
 * is wiped once tried. Result 1, or 0. */
PDW_API int pdw_set_open_password(PdwContext* ctx, const void* password, size_t length);
/* Pages of the file opened for appending (0 for any other context). */
PDW_API int32_t pdw_existing_page_count(const PdwContext* ctx);
/* Opens page index (from 0) of the file for new content: its box and
 * rotation become the page geometry, and a content stream is open that is
 * drawn on top of the old content. Result 1, or 0 (reported). */
PDW_API int pdw_begin_existing_page(PdwContext* ctx, int32_t index);
/* Writes the edited page (its new content streams and resources). Result 1,
 * or 0 (reported). */
PDW_API int pdw_end_existing_page(PdwContext* ctx, int32_t index);

/* Parameters by keyword (PDW_PARAM_*, writer/pdw_keywords.h): numeric
 * settings of the document, the open page and the text state, and values
 * read back. A keyword the writer does not know, or one it cannot set or
 * read, is reported (code 9) and changes nothing; getting it gives the
 * modifier back. The compression level (0 to 9; others keep the level)
 * set on a page applies from a new content stream on. Page sizes of 0 or
 * below are refused. The modifier of pdw_get_parameter is the font index
 * (cap height, ascender, descender) or the image index (image values); an
 * index outside its table gives 0. */
PDW_API void pdw_set_parameter(PdwContext* ctx, const char* keyword, float value);
PDW_API float pdw_get_parameter(PdwContext* ctx, const char* keyword, float modifier);

/* Links on the open page, over a rectangle in default user space (lower
 * left x, y, upper right x, y). page: the target page, counted from 1
 * (below 1: page 1; in a file opened for appending, beyond its last page:
 * the last). destination: PDW_DEST_KEY_* or null (see
 * writer/pdw_keywords.h). A link to a page of this document that has not
 * been begun yet reserves that page's object number. A link has a visible
 * frame by default: it carries no border entries, and readers such as
 * poppler draw PDF's default border, a solid black line of 1 point
 * (pdw_set_border_style with width 0 before adding links: none). Results 1
 * when the link was added, 0 outside a page, for a null file name or an
 * empty URI. */
PDW_API int pdw_add_page_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                              int32_t page, const char* destination);
PDW_API int pdw_add_file_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                              const char* file_name, int32_t page, const char* destination);
PDW_API int pdw_add_web_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                             const char* uri);
PDW_API int pdw_add_launch_link(PdwContext* ctx, float llx, float lly, float urx, float ury,
                                const char* file_name);
/* Border of the links added from now on: PDW_BORDER_KEY_SOLID (or null) or
 * PDW_BORDER_KEY_DASHED (dash 3 3), and its width (0: no border; below 0 is
 * refused). Result 1, or 0 for an unknown style or a negative width. */
PDW_API int pdw_set_border_style(PdwContext* ctx, const char* style, float width);

/* Stamps. Standard fonts by code: 100-103 Times (roman, bold, italic, bold
 * italic), 200-203 Courier, 300-303 Helvetica (the same faces), 400
 * Symbol, 500 ZapfDingbats. pdw_standard_font_name copies the name into
 * buffer (capacity bytes, NUL-terminated) and gives 1, or 0 for an unknown
 * code or a buffer too small; pdw_standard_font_code gives the code of a
 * name in any letter case, or 0. */
PDW_API int pdw_standard_font_name(char* buffer, size_t capacity, int32_t code);
PDW_API int32_t pdw_standard_font_code(const char* name);
/* Position codes of a stamp's box, the same on both axes: places on the
 * page as it is displayed, whatever its rotation. */
#define PDW_PLACE_TOP_LEFT (-1)
#define PDW_PLACE_TOP (-2)
#define PDW_PLACE_TOP_RIGHT (-3)
#define PDW_PLACE_RIGHT (-4)
#define PDW_PLACE_BOTTOM_RIGHT (-5)
#define PDW_PLACE_BOTTOM (-6)
#define PDW_PLACE_BOTTOM_LEFT (-7)
#define PDW_PLACE_LEFT (-8)
#define PDW_PLACE_CENTER (-9)
/* Places a box (width x height points, margins from the page's edges) on
 * the current page: *x and *y holding the same code become the box's
 * top-left corner and its centre goes to *center_x, *center_y, all in whole
 * points from the top-left corner of the unrotated page, y downward. Any
 * other pair stays a position; the centre is then the margins plus half
 * the box. */
PDW_API void pdw_place_stamp(PdwContext* ctx, int32_t width, int32_t height, int32_t margin_x,
                             int32_t margin_y, int32_t* x, int32_t* y, int32_t* center_x,
                             int32_t* center_y);
/* Turns an offset of the displayed page (y downward) into the unrotated
 * page's PDF space (y upward); gives *out_y. */
PDW_API int32_t pdw_rotate_offset(PdwContext* ctx, int32_t dx, int32_t dy, int32_t* out_x,
                                  int32_t* out_y);
/* Turns a point clockwise by degrees about the origin (PDF space). */
PDW_API void pdw_rotate_point(float* x, float* y, int32_t degrees);
/* The size of the bounding box of a width x height box turned by degrees. */
PDW_API void pdw_rotated_box_size(float* width, float* height, int32_t degrees);
/* Expands the macros of a stamp text: \t time, \d date (month-day-year),
 * \D date (day-month-year), \p page, \P page with an offset (\P+n,
 * \P-n, \Pw+n, \Pw-n: zero-padded to w digits), \c page count, \T
 * title, \A author, \S subject, \f file name, \F its folder, \n line
 * feed, \\ backslash, \b[digits] and \B[digits] counters from the page
 * number and the page count, zero-padded to the digits given (UTF-16
 * values in the system code page, see the stamps below). Unknown escapes
 * and unset values stay as they are. Result the text in a new
 * block from pdw_alloc (*length bytes, NUL after them; free with
 * pdw_free), or null when memory runs out (reported, code 1). */
PDW_API char* pdw_expand_stamp_macros(PdwContext* ctx, const char* text, size_t* length);

/* The handle interface: stamps drawn on pages of an existing file on disk.
 *   int32_t h = pdw_open_file_handle("in.pdf");      // 1..1023, or 0 or below
 *   pdw_add_text_stamp(h, PDW_PLACE_BOTTOM, PDW_PLACE_BOTTOM, 0, 0, "Page \\p of \\c",
 *                      0, PDW_STAMP_CENTER, 0, 0, 0, 0, 0, 300, NULL, 10, 0, NULL, 0);
 *   pdw_set_page_selection(h, PDW_SELECT_ODD, PDW_SELECT_ODD);
 *   int ok = pdw_close_file_handle(h);                // draws, appends the update
 * pdw_open_file_handle gives 0 for a null or empty path, the code of
 * pdw_open_existing_file (PDW_OPEN_REFUSED, PDW_OPEN_BAD_HEADER) when the
 * file cannot be opened, and PDW_OPEN_REFUSED when 1023 handles are open
 * (the file is not touched then). */
PDW_API int32_t pdw_open_file_handle(const char* path);
/* Draws the queued stamps, in the order added, on each selected page,
 * appends the update and frees the handle. Result 1 when every stamp was
 * drawn and the update written; 0 otherwise (a stamp whose font or image
 * cannot be had is not drawn; the others are, and the update is written),
 * and for an unknown handle. */
PDW_API int pdw_close_file_handle(int32_t handle);
/* The table itself: register gives the first free slot from 1 (0 when all
 * 1023 are taken), lookup the context of a slot (null for a free slot or a
 * number outside 1..1023), release frees a slot (0 outside 1..1023) and
 * leaves the context alone. */
PDW_API int32_t pdw_handle_register(PdwContext* ctx);
PDW_API PdwContext* pdw_handle_lookup(int32_t handle);
PDW_API int pdw_handle_release(int32_t handle);
/* Pages the close stamps: (0, 0) every page (the default); the codes below
 * on both; otherwise pages first .. first + count - 1 (count 0 or below: to
 * the last page), first clamped to 1 .. the page count. Result 1, or 0 for
 * an unknown handle. */
#define PDW_SELECT_EVEN (-1)
#define PDW_SELECT_ODD (-2)
#define PDW_SELECT_LAST (-3)
PDW_API int pdw_set_page_selection(int32_t handle, int32_t first, int32_t count);
/* Stamps, queued on a handle; each results 1, or 0 when refused (unknown
 * handle, missing text or file, negative sizes). Positions are whole points
 * from the top-left corner of the unrotated page (y downward), or the same
 * PDW_PLACE_* code on both; dx, dy move the stamp on the displayed page (y
 * downward); rotation in degrees (counter-clockwise, the page's own added);
 * layer 1 lays the stamp beneath the page's content; colours are
 * 0x00BBGGRR. Links: kind PDW_LINK_* with a target (URI or file name) and a
 * page.
 * Text: 8-bit text in the system code page, the one that the environment
 * variable SHEAF_CODEPAGE names (an iconv name), Windows-1252 when it is
 * unset or empty; UTF-8 is not decoded. Box width and height 0 fit the
 * text; flags PDW_STAMP_*; font by standard code (pdw_standard_font_code),
 * else by name (code 0), else Times-Roman; size 0 is 16 points; colour 0
 * is a near-black 0x010101; the text's macros (pdw_expand_stamp_macros)
 * are expanded on each page.
 * Image: a TIFF, JPEG, GIF or PNG file; box width or height 0 takes the
 * image's size in pixels as points, scaled by the percentage given.
 * Line: across the displayed page, or the percentage of its height or
 * width given; thickness in points. */
#define PDW_STAMP_CENTER 0x1
#define PDW_STAMP_RIGHT 0x2
#define PDW_STAMP_WRAP 0x10
#define PDW_LINK_NONE 0
#define PDW_LINK_URI 1
#define PDW_LINK_PAGE 2
#define PDW_LINK_LAUNCH 3
#define PDW_LINK_FILE 4
PDW_API int pdw_add_text_stamp(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                               const char* text, int32_t color, int32_t flags, int32_t dx,
                               int32_t dy, int32_t rotation, int32_t layer, int32_t decoration,
                               int32_t font_code, const char* font_name, int32_t size,
                               int32_t link_kind, const char* link_target, int32_t link_page);
PDW_API int pdw_add_image_stamp(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                                const char* file_name, int32_t dx, int32_t dy, int32_t rotation,
                                int32_t layer, int32_t width_percent, int32_t height_percent,
                                int32_t link_kind, const char* link_target, int32_t link_page);
PDW_API int pdw_add_line_stamp(int32_t handle, int32_t x, int32_t y, int32_t thickness,
                               int32_t color, int32_t dx, int32_t dy, int32_t rotation,
                               int32_t layer, int32_t width_percent, int32_t height_percent);

#ifdef __cplusplus
}
#endif

#endif /* PDW_H */
