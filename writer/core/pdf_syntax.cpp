// The lexical facts of PDF: values, dictionaries, escapes and the last
// startxref, each scan bounded by its end pointer.
#include "writer/core/pdf_syntax.h"

#include <string.h>

#include "writer/pdw_bridge.h"

namespace {

// Digits for the "#XX" escapes of pdw_syntax_escape_name.
const char kUpperHex[] = "0123456789ABCDEF";

// An unsigned decimal integer at p that ends at a non-regular byte: its
// value (capped above 0x7fffffff) and the position after it, or null.
const char* unsigned_integer(const char* p, const char* end, int64_t* value) {
  const char* q = p;
  int64_t v = 0;
  while (q < end && pdw_syntax_is_digit((unsigned char)*q)) {
    // Once v passes 0x7fffffff it stops growing, so a long digit run cannot overflow; for example,
    // "99999999999" ends with a value above the cap, which callers refuse.
    if (v <= 0x7fffffff) v = v * 10 + (*q - '0');
    q++;
  }
  // An empty run, or digits running into a regular byte as in "12a", is no integer.
  if (q == p || (q < end && pdw_syntax_is_regular((unsigned char)*q))) return NULL;
  *value = v;
  return q;
}

// Only white space (no comment) between the parts of a reference.
const char* skip_white(const char* p, const char* end) {
  while (p < end && pdw_syntax_is_white((unsigned char)*p)) p++;
  return p;
}

}  // namespace

// Both cases are accepted, so 'b' and 'B' both give 11; any other byte gives -1.
int pdw_syntax_hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

const char* pdw_syntax_skip_blanks(const char* p, const char* end) {
  while (p < end) {
    unsigned char c = (unsigned char)*p;
    // A comment runs up to the line end but not past it; the white-space branch then skips the
    // line end.
    if (c == '%') {
      while (p < end && *p != '\r' && *p != '\n') p++;
    } else if (pdw_syntax_is_white(c)) {
      p++;
    } else {
      break;
    }
  }
  return p;
}

// p must point at the opening '('. Depth counts unescaped parentheses, so "(a(b)c)" ends after its
// last ')'. A backslash skips the next byte, so "\)" does not close. The result is null when the
// text ends first.
const char* pdw_syntax_literal_end(const char* p, const char* end) {
  int64_t depth = 0;
  for (; p < end; p++) {
    if (*p == '\\') {
      if (++p >= end) return NULL;
    } else if (*p == '(') {
      depth++;
    } else if (*p == ')' && --depth == 0) {
      return p + 1;
    }
  }
  return NULL;
}

const char* pdw_syntax_hex_end(const char* p, const char* end) {
  // The first '>' closes the string; the bytes before it are not checked.
  const char* close = p < end ? (const char*)memchr(p, '>', (size_t)(end - p)) : NULL;
  return close ? close + 1 : NULL;
}

const char* pdw_syntax_regular_end(const char* p, const char* end) {
  while (p < end && pdw_syntax_is_regular((unsigned char)*p)) p++;
  return p;
}

// Strings and comments are stepped over whole, so brackets inside them do not count. For example,
// "<< /A [1 2] >>" takes depth 1, 2, 1, 0 and ends after ">>".
const char* pdw_syntax_container_end(const char* p, const char* end) {
  int64_t depth = 0;
  while (p < end) {
    char c = *p;
    // pair marks a doubled byte, such as "<<" or ">>".
    int pair = end - p > 1 && p[1] == c;
    if ((c == '<' && pair) || c == '[') {
      depth++;
      p += c == '[' ? 1 : 2;
    } else if ((c == '>' && pair) || c == ']') {
      p += c == ']' ? 1 : 2;
      // A close seen before any open drives depth below 0 and gives null.
      if (--depth <= 0) return depth == 0 ? p : NULL;
    } else if (c == '(') {
      p = pdw_syntax_literal_end(p, end);
      if (!p) return NULL;
    } else if (c == '<') {
      p = pdw_syntax_hex_end(p, end);
      if (!p) return NULL;
    } else if (c == '%') {
      p = pdw_syntax_skip_blanks(p, end);
    } else {
      p++;
    }
    if (depth == 0) return NULL;  // text that did not open with "<<" or "["
  }
  return NULL;
}

int pdw_syntax_reference(const char* p, const char* end, int32_t* number, int32_t* generation,
                         const char** after) {
  // A reference such as "12 0 R" is two unsigned integers, each followed by white space, and then
  // an R that is not followed by a regular byte.
  p = skip_white(p, end);
  int64_t values[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    p = unsigned_integer(p, end, &values[k]);
    if (!p || p == end || !pdw_syntax_is_white((unsigned char)*p)) return 0;
    p = skip_white(p, end);
  }
  if (p >= end || *p != 'R' || (end - p > 1 && pdw_syntax_is_regular((unsigned char)p[1])))
    return 0;
  // A value at the cap of unsigned_integer is over 0x7fffffff, so an oversized number is refused
  // here.
  if (values[0] > 0x7fffffff || values[1] > 0x7fffffff) return 0;
  if (number) *number = (int32_t)values[0];
  if (generation) *generation = (int32_t)values[1];
  if (after) *after = p + 1;
  return 1;
}

// Comments and blanks are skipped first, and start is set to the value's first byte. A bare word
// such as "true" or "12" counts as a token, while "12 0 R" counts as a reference. A ')', '>' or
// ']' at p leaves after null.
const char* pdw_syntax_value(const char* p, const char* end, const char** start, int* kind) {
  p = pdw_syntax_skip_blanks(p, end);
  if (start) *start = p;
  if (kind) *kind = PDW_SYNTAX_NONE;
  if (p >= end) return NULL;
  char c = *p;
  int found = PDW_SYNTAX_TOKEN;
  const char* after = NULL;
  if ((c == '<' && end - p > 1 && p[1] == '<') || c == '[') {
    found = c == '[' ? PDW_SYNTAX_ARRAY : PDW_SYNTAX_DICTIONARY;
    after = pdw_syntax_container_end(p, end);
  } else if (c == '(') {
    found = PDW_SYNTAX_LITERAL;
    after = pdw_syntax_literal_end(p, end);
  } else if (c == '<') {
    found = PDW_SYNTAX_HEX;
    after = pdw_syntax_hex_end(p, end);
  } else if (c == '/') {
    found = PDW_SYNTAX_NAME;
    after = pdw_syntax_regular_end(p + 1, end);
  } else if (c == '{' || c == '}') {
    after = p + 1;  // a PostScript brace stands alone
  } else if (pdw_syntax_is_regular((unsigned char)c)) {
    if (pdw_syntax_reference(p, end, NULL, NULL, &after)) {
      found = PDW_SYNTAX_REFERENCE;
    } else {
      after = pdw_syntax_regular_end(p, end);
    }
  }
  // When the value is not closed, the result is null and kind stays PDW_SYNTAX_NONE.
  if (after && kind) *kind = found;
  return after;
}

// The first "<<" outside literal strings and comments is the one used; the result points just past
// it.
const char* pdw_syntax_dict_open(const char* p, const char* end) {
  for (; p < end; p++) {
    if (*p == '(') {
      p = pdw_syntax_literal_end(p, end);
      if (!p) return NULL;
      // Stepping back one byte makes up for the loop's p++, so the byte after ')' is still
      // examined.
      p--;
    } else if (*p == '%') {
      p = pdw_syntax_skip_blanks(p, end) - 1;
    } else if (*p == '<' && end - p > 1 && p[1] == '<') {
      return p + 2;
    }
  }
  return NULL;
}

// A result of 1 fills entry and moves the cursor past the value. A result of 0 means ">>" was
// reached, with the cursor left on it. A result of -1 means the text is malformed. The key keeps
// its '/', and key_length counts it.
int pdw_syntax_dict_next(const char** cursor, const char* end, PdwSyntaxEntry* entry) {
  const char* p = pdw_syntax_skip_blanks(*cursor, end);
  if (end - p > 1 && p[0] == '>' && p[1] == '>') {
    *cursor = p;
    return 0;
  }
  if (p >= end || *p != '/') return -1;
  entry->key = p;
  const char* key_end = pdw_syntax_regular_end(p + 1, end);
  entry->key_length = (size_t)(key_end - p);
  entry->value_end = pdw_syntax_value(key_end, end, &entry->value, &entry->kind);
  if (!entry->value_end) return -1;
  *cursor = entry->value_end;
  return 1;
}

int pdw_syntax_dict_find(const char* text, const char* end, const char* key,
                         PdwSyntaxEntry* entry) {
  const char* p = pdw_syntax_dict_open(text, end);
  if (!p) return 0;
  // The key may be given with or without its slash. Nested values are skipped whole, so only
  // top-level keys match.
  const char* want = key[0] == '/' ? key + 1 : key;
  size_t n = strlen(want);
  PdwSyntaxEntry found;
  while (pdw_syntax_dict_next(&p, end, &found) == 1) {
    if (found.key_length == n + 1 && memcmp(found.key + 1, want, n) == 0) {
      *entry = found;
      return 1;
    }
  }
  return 0;
}

int pdw_syntax_has_name(const char* text, const char* end, const char* name) {
  size_t n = strlen(name);
  if (!n) return 0;
  // Only the end of a match is checked against a regular byte. For example, "/Font" is not found
  // in "/FontX" but is found in "/Font/F1".
  for (const char* p = text; (size_t)(end - p) >= n; p++) {
    // The search length leaves room for all n bytes of the name after the found byte.
    p = (const char*)memchr(p, name[0], (size_t)(end - p) - n + 1);
    if (!p) return 0;
    if (memcmp(p, name, n) == 0 && (p + n == end || !pdw_syntax_is_regular((unsigned char)p[n])))
      return 1;
  }
  return 0;
}

// Each byte gives at most two output bytes, so out needs 2 * length bytes; this is why
// pdw_write_literal_string passes 128-byte pieces into a 256-byte chunk.
size_t pdw_syntax_escape_literal(const void* bytes, size_t length, char* out) {
  const unsigned char* p = (const unsigned char*)bytes;
  char* o = out;
  for (size_t i = 0; i < length; i++) {
    unsigned char b = p[i];
    if (b == '\n' || b == '\r' || b == '(' || b == ')' || b == '\\') {
      *o++ = '\\';
      *o++ = b == '\n' ? 'n' : b == '\r' ? 'r' : (char)b;
    } else {
      *o++ = (char)b;
    }
  }
  return (size_t)(o - out);
}

// Each byte gives at most three output bytes, for example a space becomes "#20", so out needs 3 *
// length bytes.
size_t pdw_syntax_escape_name(const void* bytes, size_t length, char* out) {
  const unsigned char* p = (const unsigned char*)bytes;
  char* o = out;
  for (size_t i = 0; i < length; i++) {
    unsigned char b = p[i];
    if (b < 0x21 || b > 0x7E || b == '#' || pdw_syntax_is_delimiter(b)) {
      *o++ = '#';
      *o++ = kUpperHex[b >> 4];
      *o++ = kUpperHex[b & 15];
    } else {
      *o++ = (char)b;
    }
  }
  return (size_t)(o - out);
}

int pdw_syntax_last_startxref(const char* data, size_t length, int64_t* offset) {
  static const char kKeyword[] = "startxref";
  const size_t n = sizeof kKeyword - 1;
  if (!data || length < n) return 0;
  const char* end = data + length;
  // The scan runs backward from the last possible start, so the last "startxref" in the data wins.
  for (const char* at = end - n;; at--) {
    if (memcmp(at, kKeyword, n) == 0) {
      const char* p = pdw_syntax_skip_blanks(at + n, end);
      int64_t value = 0;
      const char* q = p;
      while (q < end && pdw_syntax_is_digit((unsigned char)*q)) {
        // This bound keeps value * 10 + 9 at or below INT64_MAX; a longer number gives 0.
        if (value > (INT64_MAX - 9) / 10) return 0;
        value = value * 10 + (*q++ - '0');
      }
      if (q == p) return 0;
      *offset = value;
      return 1;
    }
    if (at == data) return 0;
  }
}
