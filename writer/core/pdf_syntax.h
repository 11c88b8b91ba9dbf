// The lexical facts of PDF, written once: the character classes, the extent
// of one value (a reference "12 0 R" is one value), literal and hexadecimal
// strings, names, arrays, dictionaries and comments, the entries of a
// dictionary held as text, the escapes of literal strings and names, and the
// last startxref of a file's tail. Every scan is bounded by an end pointer
// and stops there: truncated text gives a null result, never a read past it.
#ifndef SHEAF_WRITER_CORE_PDF_SYNTAX_H
#define SHEAF_WRITER_CORE_PDF_SYNTAX_H

#include <stddef.h>
#include <stdint.h>

// White space: NUL, TAB, LF, FF, CR and SP. c is a byte value or -1.
static inline int pdw_syntax_is_white(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// The ten delimiters: ( ) < > [ ] { } / %.
static inline int pdw_syntax_is_delimiter(int c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
// A byte that belongs to a name, number or keyword.
static inline int pdw_syntax_is_regular(int c) {
  return c >= 0 && c <= 255 && !pdw_syntax_is_white(c) && !pdw_syntax_is_delimiter(c);
}
static inline int pdw_syntax_is_digit(int c) {
  return c >= '0' && c <= '9';
}
// The value of a hexadecimal digit, or -1.
int pdw_syntax_hex_value(int c);

// The kinds of value that pdw_syntax_value tells apart.
enum PdwSyntaxKind {
  PDW_SYNTAX_NONE = 0,
  PDW_SYNTAX_DICTIONARY,
  PDW_SYNTAX_ARRAY,
  PDW_SYNTAX_LITERAL,
  PDW_SYNTAX_HEX,
  PDW_SYNTAX_NAME,
  PDW_SYNTAX_REFERENCE,
  PDW_SYNTAX_TOKEN  // a number, a boolean, null or another keyword
};

// The first byte at or after p that is neither white space nor part of a
// comment (end when none).
const char* pdw_syntax_skip_blanks(const char* p, const char* end);
// p on "(": the position after the balancing ")" (backslash escapes and
// nested parentheses followed), or null when the text ends first.
const char* pdw_syntax_literal_end(const char* p, const char* end);
// p on "<" of a hex string: the position after its ">", or null.
const char* pdw_syntax_hex_end(const char* p, const char* end);
// The end of a run of regular bytes from p (a name's bytes after its "/",
// a number, a keyword).
const char* pdw_syntax_regular_end(const char* p, const char* end);
// p on "<<" or "[": the position after the matching ">>" or "]" (strings,
// comments and nested containers followed), or null.
const char* pdw_syntax_container_end(const char* p, const char* end);
// One value starting at p after blanks and comments: *start (when not
// null) is set to its first byte and *kind (when not null) to its kind; the
// result is the position after it, or null when there is no value there (the
// end, a stray closing delimiter) or it is cut off.
const char* pdw_syntax_value(const char* p, const char* end, const char** start, int* kind);
// A reference "n g R" at p (after blanks): 1 with the numbers and *after
// (when not null) past the R; 0 when none stands there.
int pdw_syntax_reference(const char* p, const char* end, int32_t* number, int32_t* generation,
                         const char** after);

// One entry of a dictionary: the key's bytes after "/" and the value.
struct PdwSyntaxEntry {
  const char* key;        // the "/" of the key
  size_t key_length;      // with the "/"
  const char* value;      // the value's first byte
  const char* value_end;  // after the value
  int kind;               // PdwSyntaxKind of the value
};
// The first "<<" at or after p that opens a dictionary (text before it, such
// as "12 0 obj", skipped): the position after it, or null.
const char* pdw_syntax_dict_open(const char* p, const char* end);
// The next top-level entry from *cursor (inside a dictionary): 1 with the
// entry and *cursor after its value; 0 at the closing ">>" (*cursor on it);
// -1 when the text is malformed or cut off.
int pdw_syntax_dict_next(const char** cursor, const char* end, PdwSyntaxEntry* entry);
// The entry of key ("/Key" or "Key", compared as written) at the top level
// of the first dictionary in [text, end): 1 and *entry, or 0.
int pdw_syntax_dict_find(const char* text, const char* end, const char* key, PdwSyntaxEntry* entry);

// A name written as a whole word in text (not the start of a longer name).
int pdw_syntax_has_name(const char* text, const char* end, const char* name);

// Escapes the bytes of a literal string's inside: "\n", "\r", "\(", "\)"
// and "\\"; other bytes as they are. out has room for 2 * length bytes;
// result the bytes written.
size_t pdw_syntax_escape_literal(const void* bytes, size_t length, char* out);
// Escapes the bytes of a name after its "/": "#" and two upper-case hex
// digits for "#", the delimiters, white space and every byte outside
// 0x21..0x7E; other bytes as they are. out has room for 3 * length bytes;
// result the bytes written.
size_t pdw_syntax_escape_name(const void* bytes, size_t length, char* out);

// The number after the last "startxref" in a file's tail data[0..length)
// (white space and comments skipped after the keyword): 1 and *offset, or 0
// when there is no keyword or no digits follow the last one.
int pdw_syntax_last_startxref(const char* data, size_t length, int64_t* offset);

#endif  // SHEAF_WRITER_CORE_PDF_SYNTAX_H
