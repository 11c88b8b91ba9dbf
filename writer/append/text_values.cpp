// Values of the existing file's objects held as NUL-terminated texts:
// strings (literal and hexadecimal), integers, references, arrays of reals,
// and the extent of one value. Every scan stops at the text's end.
#include <string.h>

#include "writer/core/context.h"

// Decodes values of the existing file's objects held as NUL-terminated texts. Literal strings are
// copied out and their escapes undone in place, and hexadecimal strings are paired into bytes.
// Dictionary entries found by pdw_dict_get are read as integers or references, and arrays of reals
// are scanned from their opening bracket. Digit runs stop adding once they reach 1e15, so overlong
// numbers stop growing instead of overflowing.
int pdw_hex_digit_value(int c) {
  int value = pdw_syntax_hex_value(c);
  return value < 0 ? 0 : value;
}

// Every character up to the NUL is taken as a base-8 digit: "17" gives 1*8+7 = 15.
long pdw_octal_value(const char* text) {
  long value = 0;
  for (const char* p = text; *p; p++) value = value * 8 + (*p - '0');
  return value;
}

namespace {

int is_octal(unsigned char c) {
  return c >= '0' && c <= '7';
}

}  // namespace

// Works in place: out never passes i, so no write lands on a byte still to be read. CR and CRLF
// both become one LF.
void pdw_unescape_literal(unsigned char* bytes, size_t* length) {
  size_t n = *length;
  size_t out = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = bytes[i];
    if (c == '\r') {
      // A line end inside a string stands for one LF.
      if (i + 1 < n && bytes[i + 1] == '\n') i++;
      bytes[out++] = '\n';
      continue;
    }
    if (c != '\\') {
      bytes[out++] = c;
      continue;
    }
    if (++i >= n) break;  // a lone backslash at the end is dropped
    c = bytes[i];
    switch (c) {
      // A backslash before a line end continues the string: nothing is written.
      case '\r':
        if (i + 1 < n && bytes[i + 1] == '\n') i++;
        break;
      case '\n':
        break;
      case 'b':
        bytes[out++] = '\b';
        break;
      case 'f':
        bytes[out++] = '\f';
        break;
      case 'n':
        bytes[out++] = '\n';
        break;
      case 'r':
        bytes[out++] = '\r';
        break;
      case 't':
        bytes[out++] = '\t';
        break;
      default:
        // Up to three octal digits are read: "\101" gives 65, and "\777" gives 511, masked to 255.
        if (is_octal(c)) {
          unsigned value = 0;
          size_t k = 0;
          while (k < 3 && i < n && is_octal(bytes[i])) {
            value = value * 8 + (unsigned)(bytes[i] - '0');
            i++;
            k++;
          }
          // The digit loop stops one past the last digit, and stepping back lets the for loop's
          // i++ land there.
          i--;
          bytes[out++] = (unsigned char)(value & 0xFF);
        } else {
          // Any other escaped byte stands for itself: "\(" gives "(".
          bytes[out++] = c;
        }
    }
  }
  *length = out;
}

int pdw_decode_string_value(PdwContext* ctx, const char* p, const char* end, PdwText* out,
                            int* literal, const char** after) {
  pdw_text_clear(out);
  while (p < end && pdw_syntax_is_white((unsigned char)*p)) p++;
  if (p >= end) return 0;
  if (*p == '(') {
    const char* close = pdw_syntax_literal_end(p, end);
    if (!close) return 0;
    // close is used as the position just past the closing parenthesis, so for "(ab)" close - p - 2
    // = 4 - 0 - 2 = 2 bytes are copied.
    if (!pdw_text_append(ctx, out, p + 1, (size_t)(close - p - 2))) return 0;
    size_t length = out->length;
    if (length) pdw_unescape_literal((unsigned char*)out->data, &length);
    out->length = length;
    if (out->data) out->data[length] = 0;
    if (literal) *literal = 1;
    if (after) *after = close;
    return 1;
  }
  // A "<<" opens a dictionary, not a hexadecimal string.
  if (*p != '<' || (p + 1 < end && p[1] == '<')) return 0;
  const char* q = p + 1;
  int high = -1;
  for (; q < end && *q != '>'; q++) {
    unsigned char c = (unsigned char)*q;
    if (pdw_syntax_is_white(c)) continue;
    // A byte that is no hex digit counts as 0.
    int digit = pdw_hex_digit_value(c);
    if (high < 0) {
      high = digit;
    } else {
      char byte = (char)(high * 16 + digit);
      if (!pdw_text_append(ctx, out, &byte, 1)) return 0;
      high = -1;
    }
  }
  if (q >= end) return 0;
  // An odd count of digits pads the last one with 0: "<ABC>" gives 0xAB, 0xC0.
  if (high >= 0) {
    char byte = (char)(high * 16);
    if (!pdw_text_append(ctx, out, &byte, 1)) return 0;
  }
  // An empty "<>" still gets a buffer, so out->data is non-null on success.
  if (!out->data && !pdw_text_reserve(ctx, out, 1)) return 0;
  if (literal) *literal = 0;
  if (after) *after = q + 1;
  return 1;
}

int pdw_dict_integer(const char* text, const char* key, int64_t* value) {
  PdwSyntaxEntry entry;
  if (!pdw_dict_get(text, key, &entry)) return 0;
  const char* p = entry.value;
  int negative = 0;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!pdw_syntax_is_digit((unsigned char)*p)) return 0;
  int64_t v = 0;
  while (pdw_syntax_is_digit((unsigned char)*p)) {
    // Digits past the cap are consumed but no longer added.
    if (v < 1000000000000000LL) v = v * 10 + (*p - '0');
    p++;
  }
  *value = negative ? -v : v;
  return 1;
}

int pdw_dict_reference(const char* text, const char* key, int32_t* number, int32_t* generation) {
  PdwSyntaxEntry entry;
  return pdw_dict_get(text, key, &entry) && entry.kind == PDW_SYNTAX_REFERENCE &&
         pdw_syntax_reference(entry.value, entry.value_end, number, generation, NULL);
}

namespace {

// One real at *p (sign, digits, point, digits); advances past it.
int scan_real(const char** cursor, double* value) {
  const char* p = *cursor;
  double sign = 1;
  if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
  double v = 0;
  int digits = 0;
  while (pdw_syntax_is_digit((unsigned char)*p)) {
    if (v < 1e15) v = v * 10 + (*p - '0');
    p++;
    digits++;
  }
  // Fraction digits are scaled by falling powers of 0.1. ".5" is accepted, but "." alone has no
  // digits and is refused.
  if (*p == '.') {
    p++;
    double scale = 0.1;
    while (pdw_syntax_is_digit((unsigned char)*p)) {
      v += (*p - '0') * scale;
      scale *= 0.1;
      p++;
      digits++;
    }
  }
  if (!digits) return 0;
  *value = sign * v;
  *cursor = p;
  return 1;
}

}  // namespace

// The result is the count of reals read after '[', at most count. The first token that is not a
// real, such as ']', ends the scan, so "[0 0 612 792]" with count 4 gives 4.
int pdw_scan_reals(const char* p, double* values, int count) {
  while (*p && pdw_syntax_is_white((unsigned char)*p)) p++;
  if (*p != '[') return 0;
  p++;
  int n = 0;
  while (n < count) {
    while (*p && pdw_syntax_is_white((unsigned char)*p)) p++;
    if (!scan_real(&p, &values[n])) break;
    n++;
  }
  return n;
}
