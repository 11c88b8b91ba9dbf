// The writer's formatted printing and its number formats. Numbers are
// produced digit by digit, independently of the process locale.
#include <math.h>
#include <stdarg.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"

// Formats integers, hex bytes and reals into caller memory without using the process locale, and
// runs a small printf on top of them: %%, %c, %d, %X, %f and %s, with an optional 0 fill flag and
// width, and an l accepted before d or X. pdw_vformat writes into a caller's buffer, cutting the
// text short but counting its full length. pdw_vprintf sends the text to the output through the
// 256-byte staging block of a PdwFormatSink, which is drained when a piece does not fit and once
// at the end. Faults in the format string are reported through pdw_signal_error.
static const char kHexDigits[] = "0123456789ABCDEF";

// Digits of value at out; width counts digits only, fill characters go
// between the sign and the digits. 0 is "0" repeated width times.
char* pdw_format_integer(char* out, long value, int width, char fill, int base) {
  // Decimal digits are produced back to front, two at a time from this table.
  static const char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Width is clamped to 0..64, so no call writes more than 64 fill or zero characters.
  if (width < 0) width = 0;
  if (width > 64) width = 64;
  // Zero is handled apart because the digit loops below produce nothing for it; it ignores fill,
  // so width 3 gives "000" even with a space fill.
  if (value == 0) {
    int n = width ? width : 1;
    for (int i = 0; i < n; i++) *out++ = '0';
    *out = 0;
    return out;
  }
  // 24 bytes hold the 20 decimal digits of a 64-bit unsigned long, or the 8 hex digits.
  char digits[24];
  char* first = digits + sizeof digits;
  if (base == 16) {
    // Hex uses the low 32 bits with no sign, so -1 gives FFFFFFFF.
    uint32_t pattern = (uint32_t)value;
    while (pattern) {
      *--first = kHexDigits[pattern & 15];
      pattern >>= 4;
    }
  } else {
    // Negating as unsigned avoids the overflow of negating LONG_MIN.
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    if (value < 0) *out++ = '-';
    // Example: for 1234 the loop writes "34" and leaves 12, and the branch below writes "12",
    // giving "1234".
    while (magnitude >= 100) {
      const char* pair = kDigitPairs + 2 * (magnitude % 100);
      magnitude /= 100;
      *--first = pair[1];
      *--first = pair[0];
    }
    if (magnitude >= 10) {
      *--first = kDigitPairs[2 * magnitude + 1];
      *--first = kDigitPairs[2 * magnitude];
    } else {
      *--first = (char)('0' + magnitude);
    }
  }
  int n = (int)(digits + sizeof digits - first);
  // Fill goes between the sign and the digits: -5 with width 3 and fill '0' gives "-005".
  for (int i = n; i < width; i++) *out++ = fill;
  memcpy(out, first, (size_t)n);
  out += n;
  *out = 0;
  return out;
}

// Writes 2 * length characters and no NUL; the result points past them.
char* pdw_format_hex(char* out, const void* bytes, size_t length, int lower) {
  static const char kLowerHexDigits[] = "0123456789abcdef";
  const char* digits = lower ? kLowerHexDigits : kHexDigits;
  const unsigned char* p = (const unsigned char*)bytes;
  for (size_t i = 0; i < length; i++) {
    *out++ = digits[p[i] >> 4];
    *out++ = digits[p[i] & 15];
  }
  return out;
}

// A real in the shortest form of the context's precision: no exponent, no
// trailing zeros, no trailing point. Magnitudes below 0.000015 give 0;
// 32768 and above are rounded to integers; beyond 2147483647 (and
// infinities) code 9 is reported and the limit is written; NaN gives 0.
char* pdw_format_real(PdwContext* ctx, char* out, double value) {
  char* start = out;
  // NaN and tiny magnitudes become "0" before the sign is written, so no "-0" appears.
  if (isnan(value) || fabs(value) < 0.000015) {
    *out++ = '0';
    *out = 0;
    return out;
  }
  // A null ctx uses 4 decimals. The clamp to 0..6 keeps scale at most 1000000, so the fraction
  // fits digits[8].
  int precision = ctx ? ctx->real_precision : 4;
  if (precision < 0) precision = 0;
  if (precision > 6) precision = 6;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  // Example: 40000.6 is written as 40001.
  if (value >= 32768.0) {
    double rounded = floor(value + 0.5);
    if (rounded > 2147483647.0) {
      if (ctx) pdw_signal_error(ctx, PDW_ERR_RANGE, "real out of range");
      rounded = 2147483647.0;
    }
    return pdw_format_integer(out, (long)rounded, 0, ' ', 10);
  }
  long scale = 1;
  for (int i = 0; i < precision; i++) scale *= 10;
  double whole = floor(value);
  long i_part = (long)whole;
  // Example at precision 4: 2.5 gives i_part 2 and f_part 5000, which is trimmed to "2.5".
  long f_part = (long)floor((value - whole) * (double)scale + 0.5);
  // Rounding can carry into the integer part: 0.99996 at precision 4 gives f_part 10000, which is
  // written as "1".
  if (f_part >= scale) {
    i_part += 1;
    f_part = 0;
  }
  // A negative value that rounds to zero drops its '-': -0.00002 at precision 4 is written as "0".
  if (i_part == 0 && f_part == 0) out = start;
  out = pdw_format_integer(out, i_part, 0, ' ', 10);
  if (f_part) {
    *out++ = '.';
    char digits[8];
    // The fraction is zero-padded to precision digits: 0.005 gives "0050", trimmed to "005".
    pdw_format_integer(digits, f_part, precision, '0', 10);
    int n = precision;
    while (n > 0 && digits[n - 1] == '0') n--;
    memcpy(out, digits, (size_t)n);
    out += n;
  }
  *out = 0;
  return out;
}

namespace {

// Where formatted text goes: a caller's buffer, or the output through a
// small staging block.
struct PdwFormatSink {
  PdwContext* ctx;
  char* buffer;  // null: the output
  size_t capacity;
  size_t length;  // full length produced
  char stage[256];
  size_t staged;
};

void sink_drain(PdwFormatSink* sink) {
  if (sink->staged) pdw_write_bytes(sink->ctx, sink->stage, sink->staged);
  sink->staged = 0;
}

void sink_put(PdwFormatSink* sink, const char* bytes, size_t n) {
  if (sink->buffer) {
    // In buffer mode, bytes that fit before the last byte are copied, and length keeps counting
    // past capacity, as snprintf does.
    if (sink->capacity && sink->length < sink->capacity - 1) {
      size_t room = sink->capacity - 1 - sink->length;
      memcpy(sink->buffer + sink->length, bytes, n < room ? n : room);
    }
  } else if (n > sizeof sink->stage - sink->staged) {
    sink_drain(sink);
    if (n > sizeof sink->stage) {
      pdw_write_bytes(sink->ctx, bytes, n);
      n = 0;
    }
  }
  if (!sink->buffer && n) {
    memcpy(sink->stage + sink->staged, bytes, n);
    sink->staged += n;
  }
  sink->length += n;
}

void format_into(PdwFormatSink* sink, const char* format, va_list args) {
  PdwContext* ctx = sink->ctx;
  const char* p = format;
  char digits[PDW_FORMAT_INTEGER_MAX];
  while (*p) {
    const char* run = p;
    while (*p && *p != '%') p++;
    if (p > run) sink_put(sink, run, (size_t)(p - run));
    if (!*p) break;
    p++;  // '%'
    if (!*p) {
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "format ends with %%");
      break;
    }
    char fill = ' ';
    int width = 0;
    if (*p == '0') {
      fill = '0';
      p++;
    }
    while (*p >= '0' && *p <= '9') {
      // Digits past 1000 stop growing width, which avoids overflow; pdw_format_integer then clamps
      // it to 64.
      if (width < 1000) width = width * 10 + (*p - '0');
      p++;
    }
    int is_long = 0;
    if (*p == 'l') {
      is_long = 1;
      p++;
      if (*p != 'd' && *p != 'X') {
        (void)va_arg(args, int);
        pdw_signal_error(ctx, PDW_ERR_FORMAT, "unknown conversion");
        if (*p) p++;
        continue;
      }
    }
    (void)is_long;
    char conv = *p;
    if (!conv) {
      pdw_signal_error(ctx, PDW_ERR_FORMAT, "format ends in a conversion");
      break;
    }
    p++;
    switch (conv) {
      case '%':
        sink_put(sink, "%", 1);
        break;
      case 'c': {
        char c = (char)va_arg(args, int);
        sink_put(sink, &c, 1);
        break;
      }
      case 'd': {
        // Like "%ld", an int argument: object numbers and counts are 32-bit.
        char* end = pdw_format_integer(digits, va_arg(args, int), width, fill, 10);
        sink_put(sink, digits, (size_t)(end - digits));
        break;
      }
      case 'X': {
        char* end = pdw_format_integer(digits, va_arg(args, int), width, fill, 16);
        sink_put(sink, digits, (size_t)(end - digits));
        break;
      }
      // %f ignores width and fill and uses the context's precision.
      case 'f': {
        char* end = pdw_format_real(ctx, digits, va_arg(args, double));
        sink_put(sink, digits, (size_t)(end - digits));
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s) sink_put(sink, s, strlen(s));
        break;
      }
      default:
        pdw_signal_error(ctx, PDW_ERR_FORMAT, "unknown conversion");
        break;
    }
  }
}

}  // namespace

size_t pdw_vformat(PdwContext* ctx, char* buffer, size_t capacity, const char* format,
                   va_list args) {
  PdwFormatSink sink;
  sink.ctx = ctx;
  sink.buffer = buffer;
  sink.capacity = capacity;
  sink.length = 0;
  sink.staged = 0;
  // With a null buffer, a static one-byte block with capacity 0 keeps the sink in buffer mode, so
  // the call only counts and returns the needed length.
  static char empty[1];
  if (!sink.buffer) {
    sink.buffer = empty;
    sink.capacity = 0;
  }
  format_into(&sink, format, args);
  // Terminates at the end of the text, or at capacity - 1 when the text was cut short.
  if (capacity && buffer) buffer[sink.length < capacity ? sink.length : capacity - 1] = 0;
  return sink.length;
}

size_t pdw_format(PdwContext* ctx, char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = pdw_vformat(ctx, buffer, capacity, format, args);
  va_end(args);
  return n;
}

void pdw_vprintf(PdwContext* ctx, const char* format, va_list args) {
  if (!pdw_context_valid(ctx) || !format) return;
  PdwFormatSink sink;
  sink.ctx = ctx;
  sink.buffer = NULL;
  sink.capacity = 0;
  sink.length = 0;
  sink.staged = 0;
  format_into(&sink, format, args);
  // The final drain writes the staged tail; without it up to 256 bytes would never reach the
  // output.
  sink_drain(&sink);
}

// Formats straight into the output: no formatted value can overrun
// anything, whatever its length.
void pdw_printf(PdwContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  pdw_vprintf(ctx, format, args);
  va_end(args);
}
