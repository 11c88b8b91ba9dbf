// Dictionaries held as text, read and edited by key: the top-level entries
// of the first dictionary in a NUL-terminated text, found by the syntax
// layer (writer/core/pdf_syntax.h). Every edit of PDF text at an offset is
// made here; the callers name keys, values and places.
#ifndef SHEAF_WRITER_CORE_DICT_EDIT_H
#define SHEAF_WRITER_CORE_DICT_EDIT_H

#include <stddef.h>

#include "writer/core/pdf_syntax.h"
#include "writer/core/text_buffer.h"

struct PdwContext;

// Where new entries go: right after the dictionary's "<<", or right before
// its closing ">>".
enum PdwDictPlace { PDW_DICT_FIRST = 0, PDW_DICT_LAST = 1 };

// The entry of key ("/Key" or "Key") in the first dictionary of text. Result
// 1 and *entry, or 0 when the key is absent (or the text is no dictionary).
int pdw_dict_get(const char* text, const char* key, PdwSyntaxEntry* entry);
// 1 when the first dictionary of text has the key.
int pdw_dict_has(const char* text, const char* key);
// The offsets of the first dictionary's "<<" and of its closing ">>" in
// text. Result 1, or 0 when text holds no whole dictionary.
int pdw_dict_bounds(const char* text, size_t* open, size_t* close);
// Appends the key to out as a name (its bytes after "/" escaped), after a
// blank when blank_before is not 0, and a blank after it.
int pdw_dict_append_key(PdwContext* ctx, PdwText* out, const char* key, int blank_before);
// Inserts entries (the text of whole entries) at the place in the first
// dictionary of dict. Result 1, or 0 when dict holds no dictionary or
// cannot grow.
int pdw_dict_insert(PdwContext* ctx, PdwText* dict, int place, const char* entries, size_t length);
// Replaces the value of key by value[0..length). Result 1, or 0 when the key
// is absent or dict cannot grow.
int pdw_dict_replace(PdwContext* ctx, PdwText* dict, const char* key, const char* value,
                     size_t length);
// Inserts bytes right before the closing "]" or ">>" of key's array or
// dictionary value. Result 1, or 0 when the key is absent, its value is
// neither or dict cannot grow.
int pdw_dict_extend(PdwContext* ctx, PdwText* dict, const char* key, const char* bytes,
                    size_t length);
// Inserts bytes right before the closing delimiter of the array or
// dictionary that starts (after blanks) at text->data[at]. Result 1, or 0.
int pdw_text_extend_container(PdwContext* ctx, PdwText* text, size_t at, const char* bytes,
                              size_t length);

#endif  // SHEAF_WRITER_CORE_DICT_EDIT_H
