// Values of the existing file's objects held as NUL-terminated texts:
// strings (literal and hexadecimal), integers, references, arrays of reals,
// and the extent of one value. Every scan stops at the text's end.
#include <string.h>

#include "writer/core/context.h"

int pdw_hex_digit_value(int c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

long pdw_octal_value(const char* text) {
  long value = 0;
  for (const char* p = text; *p; p++) value = value * 8 + (*p - '0');
  return value;
}

static int pdw_is_octal(unsigned char c) {
  return c >= '0' && c <= '7';
}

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
        if (pdw_is_octal(c)) {
          unsigned value = 0;
          size_t k = 0;
          while (k < 3 && i < n && pdw_is_octal(bytes[i])) {
            value = value * 8 + (unsigned)(bytes[i] - '0');
            i++;
            k++;
          }
          i--;
          bytes[out++] = (unsigned char)(value & 0xFF);
        } else {
          bytes[out++] = c;
        }
    }
  }
  *length = out;
}

const char* pdw_literal_string_end(const char* p, const char* end) {
  int depth = 0;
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

int pdw_decode_string_value(PdwContext* ctx, const char* p, const char* end, PdwText* out,
                            int* literal, const char** after) {
  pdw_text_clear(out);
  while (p < end && pdw_raw_is_blank((unsigned char)*p)) p++;
  if (p >= end) return 0;
  if (*p == '(') {
    const char* close = pdw_literal_string_end(p, end);
    if (!close) return 0;
    if (!pdw_text_append(ctx, out, p + 1, (size_t)(close - p - 2))) return 0;
    size_t length = out->length;
    if (length) pdw_unescape_literal((unsigned char*)out->data, &length);
    out->length = length;
    if (out->data) out->data[length] = 0;
    if (literal) *literal = 1;
    if (after) *after = close;
    return 1;
  }
  if (*p != '<' || (p + 1 < end && p[1] == '<')) return 0;
  const char* q = p + 1;
  int high = -1;
  for (; q < end && *q != '>'; q++) {
    unsigned char c = (unsigned char)*q;
    if (pdw_raw_is_blank(c)) continue;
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
  if (high >= 0) {
    char byte = (char)(high * 16);
    if (!pdw_text_append(ctx, out, &byte, 1)) return 0;
  }
  if (!out->data && !pdw_text_reserve(ctx, out, 1)) return 0;
  if (literal) *literal = 0;
  if (after) *after = q + 1;
  return 1;
}

static int pdw_is_name_char(char c) {
  return c && !pdw_raw_is_blank((unsigned char)c) && !pdw_raw_is_delimiter((unsigned char)c);
}

static int pdw_is_digit_char(char c) {
  return c >= '0' && c <= '9';
}

int pdw_scan_reference(const char** cursor, int32_t* number, int32_t* generation) {
  const char* p = *cursor;
  while (pdw_raw_is_blank((unsigned char)*p) && *p) p++;
  int64_t values[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    if (!pdw_is_digit_char(*p)) return 0;
    while (pdw_is_digit_char(*p)) {
      if (values[k] <= 0x7fffffff) values[k] = values[k] * 10 + (*p - '0');
      p++;
    }
    if (*p && !pdw_raw_is_blank((unsigned char)*p)) return 0;
    while (*p && pdw_raw_is_blank((unsigned char)*p)) p++;
  }
  if (*p != 'R' || pdw_is_name_char(p[1])) return 0;
  if (values[0] > 0x7fffffff || values[1] > 0x7fffffff) return 0;
  *number = (int32_t)values[0];
  if (generation) *generation = (int32_t)values[1];
  *cursor = p + 1;
  return 1;
}

const char* pdw_text_value_end(const char* p) {
  while (*p && pdw_raw_is_blank((unsigned char)*p)) p++;
  const char* end = NULL;
  if (p[0] == '<' && p[1] == '<') return pdw_find_matching_close(p, "<<", ">>", &end) ? end : NULL;
  if (p[0] == '[') return pdw_find_matching_close(p, "[", "]", &end) ? end : NULL;
  if (p[0] == '(') return pdw_literal_string_end(p, p + strlen(p));
  if (p[0] == '<') {
    const char* close = strchr(p, '>');
    return close ? close + 1 : NULL;
  }
  if (!*p) return NULL;
  const char* q = p;
  int32_t number, generation;
  if (pdw_scan_reference(&q, &number, &generation)) return q;
  q = p;
  if (*q == '/') q++;
  while (pdw_is_name_char(*q)) q++;
  return q > p ? q : NULL;
}

int pdw_dict_integer(const char* text, const char* key, int64_t* value) {
  const char* p = pdw_find_dict_value(text, key);
  if (!p) return 0;
  int negative = 0;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!pdw_is_digit_char(*p)) return 0;
  int64_t v = 0;
  while (pdw_is_digit_char(*p)) {
    if (v < 1000000000000000LL) v = v * 10 + (*p - '0');
    p++;
  }
  *value = negative ? -v : v;
  return 1;
}

int pdw_dict_reference(const char* text, const char* key, int32_t* number, int32_t* generation) {
  const char* p = pdw_find_dict_value(text, key);
  return p && pdw_scan_reference(&p, number, generation);
}

// One real at *p (sign, digits, point, digits); advances past it.
static int pdw_scan_real(const char** cursor, double* value) {
  const char* p = *cursor;
  double sign = 1;
  if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
  double v = 0;
  int digits = 0;
  while (pdw_is_digit_char(*p)) {
    if (v < 1e15) v = v * 10 + (*p - '0');
    p++;
    digits++;
  }
  if (*p == '.') {
    p++;
    double scale = 0.1;
    while (pdw_is_digit_char(*p)) {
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

int pdw_scan_reals(const char* p, double* values, int count) {
  while (*p && pdw_raw_is_blank((unsigned char)*p)) p++;
  if (*p != '[') return 0;
  p++;
  int n = 0;
  while (n < count) {
    while (*p && pdw_raw_is_blank((unsigned char)*p)) p++;
    if (!pdw_scan_real(&p, &values[n])) break;
    n++;
  }
  return n;
}

int pdw_text_replace(PdwContext* ctx, PdwText* text, size_t at, size_t old_length,
                     const void* bytes, size_t length) {
  if (!text->data || at > text->length || old_length > text->length - at) return 0;
  memmove(text->data + at, text->data + at + old_length, text->length - at - old_length + 1);
  text->length -= old_length;
  return length == 0 || pdw_text_insert(ctx, text, at, bytes, length);
}

long pdw_dict_close_offset(const char* text) {
  const char* open = strstr(text, "<<");
  const char* end = NULL;
  if (!open || !pdw_find_matching_close(open, "<<", ">>", &end)) return -1;
  return (long)(end - text) - 2;
}
