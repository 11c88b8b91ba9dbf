// The writer bridge over a parsed document: a writer context in update mode
// over the very file that the reading core parsed, which appends an
// incremental update to it (new page tree, information object, catalog,
// cross-reference section and trailer) only when an edit asked for one.
#ifndef SHEAF_APP_DOCUMENT_UPDATE_CONTEXT_H
#define SHEAF_APP_DOCUMENT_UPDATE_CONTEXT_H

#include <Object.h>

class ParsedDocument;
struct PdwContext;

// Creates a context, starts a document on it and fills it from the parsed
// document: file stream and stdio callbacks, file name, previous end offset,
// old cross-reference entries, object-number base, catalog, encryption,
// information, identifier, previous cross-reference offset, catalog text,
// page count and page table. A document opened with the read-only flag gets
// a bare context. progress, when given, is set to 19 and 20 on the way.
// A context that cannot be made for want of memory throws std::bad_alloc.
PdwContext* open_update_context(ParsedDocument* document, int* progress);

// Marks the context's document as edited (1) so that save_update appends
// an update, or clears the mark (0); update_changed reads it.
void set_update_changed(PdwContext* writer, int changed);
int update_changed(const PdwContext* writer);

// Appends the update when the document was edited, then releases the
// context; the file itself stays open (the parsed document closes it).
// Gives 1, or 0 when an update was due but could not be written (the file
// was opened for reading only, its encryption cannot be written, or a write
// failed); the failure is also reported to the writer's error routine.
int save_update(PdwContext* writer, ParsedDocument* document);

// Appends the update: fonts and colour spaces used by edits, the new page
// tree when pages were added, the information object, the catalog, the
// cross-reference section and the trailer. Gives 1, or 0 on failure.
int finish_update(PdwContext* writer, ParsedDocument* document);

// The raw bytes of the /Info string under key (references resolved) in a
// block of length + 10 bytes from the context's allocator, zero-filled: the
// bytes and a NUL, or, for a UTF-16 text (FE FF first), a 4-byte
// little-endian length followed by the bytes. A byte text ends at its first
// NUL. Null when the value is not a string.
char* read_info_string(PdwContext* writer, Object* info, const char* key);

// Sets the writer's information value `slot` (PDW_INFO_*) to the raw bytes
// of the /Info string under key, UTF-16 texts marked as such: no conversion,
// so that no character is lost. Gives 1, or 0 when the value is not a string.
int copy_info_value(PdwContext* writer, Object* info, const char* key, int slot);

// copy_info_value for Title, Author, Subject, Keywords, Creator, Producer,
// CreationDate, ModDate and Trapped; with only_missing 1 a value the writer
// holds already is kept.
void copy_info_values(PdwContext* writer, Object* info, int only_missing);

#endif  // SHEAF_APP_DOCUMENT_UPDATE_CONTEXT_H
