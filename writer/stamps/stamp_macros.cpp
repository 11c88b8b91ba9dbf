// The macros of stamp texts: a backslash and a letter insert the date, the
// time, the page number (also offset and zero-padded), the page count, the
// document's title, author and subject, the file name or its folder, and
// counters that follow the page number or the page count. The expansion
// grows as it needs: a title of any length and any number of dates fit.
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/code_page.h"
#include "writer/core/context.h"
#include "writer/core/local_clock.h"

namespace {

// The largest number that a macro reads from its text; longer runs of
// digits saturate here.
constexpr int64_t kMacroNumberMax = INT32_MAX;

int64_t clamp_to_i32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return value;
}

// Reads the decimal digits at text[*at..length), saturating; moves *at past
// them. No digit gives 0.
int64_t scan_digits(const char* text, size_t length, size_t* at) {
  int64_t value = 0;
  while (*at < length && text[*at] >= '0' && text[*at] <= '9') {
    value = value * 10 + (text[*at] - '0');
    if (value > kMacroNumberMax) value = kMacroNumberMax;
    (*at)++;
  }
  return value;
}

// Appends value in decimal, zero-padded after its sign to at least width
// characters in all.
int append_padded(PdwContext* ctx, PdwText* out, int64_t value, size_t width) {
  char digits[32];
  uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)magnitude);
  if (n <= 0) return 0;
  size_t used = (size_t)n + (value < 0 ? 1 : 0);
  if (value < 0 && !pdw_text_append(ctx, out, "-", 1)) return 0;
  static const char kZeros[] = "0000000000000000";
  for (size_t pad = width > used ? width - used : 0; pad > 0;) {
    size_t step = pad < sizeof kZeros - 1 ? pad : sizeof kZeros - 1;
    if (!pdw_text_append(ctx, out, kZeros, step)) return 0;
    pad -= step;
  }
  return pdw_text_append(ctx, out, digits, (size_t)n);
}

// Three numbers of the date or the time with a separator between them:
// the first two zero-padded to 2 digits, the last to last_width.
int append_three(PdwContext* ctx, PdwText* out, int32_t a, int32_t b, int32_t c, char separator,
                 size_t last_width) {
  return append_padded(ctx, out, a, 2) && pdw_text_append(ctx, out, &separator, 1) &&
         append_padded(ctx, out, b, 2) && pdw_text_append(ctx, out, &separator, 1) &&
         append_padded(ctx, out, c, last_width);
}

// An information value: 8-bit bytes as they are, UTF-16 converted to the
// system code page. Result 1, 0 when out could not grow or the conversion
// had no memory (out is failed then); *set says whether the value is set.
int append_info_value(PdwContext* ctx, const PdwInfoValue* value, PdwText* out, int* set) {
  *set = value->bytes != NULL;
  if (!*set) return 1;
  if (!value->utf16) return pdw_text_append(ctx, out, value->bytes, value->length);
  const unsigned char* bytes = value->bytes;
  size_t length = value->length;
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) bytes += 2, length -= 2;
  std::string converted;
  if (!pdw_run_allocating(ctx, [&] {
        convert_text(std::string((const char*)bytes, length & ~(size_t)1), "UTF-16BE",
                     system_code_page().c_str(), converted);
      })) {
    out->failed = 1;
    return 0;
  }
  return pdw_text_append(ctx, out, converted.data(), converted.size());
}

// The file name's part after its last separator (file 1) or before it
// (file 0, the folder, without the separator; nothing when there is none).
int append_file_part(PdwContext* ctx, PdwText* out, int file) {
  const char* name = ctx->out.file_name;
  if (!name) return 1;
  const char* slash = strrchr(name, '/');
  if (file) return pdw_text_append_str(ctx, out, slash ? slash + 1 : name);
  return slash ? pdw_text_append(ctx, out, name, (size_t)(slash - name)) : 1;
}

// The macro \P at text[*at] (the backslash): the page number plus or minus
// a number, zero-padded to a width digit when one comes before the sign.
int append_page_macro(PdwContext* ctx, const char* text, size_t length, size_t* at, PdwText* out) {
  size_t p = *at + 2;
  int64_t sign = 1, width = 0;
  if (p < length && (text[p] == '+' || text[p] == '-')) {
    sign = text[p] == '-' ? -1 : 1;
    p++;
  } else if (p + 1 < length && text[p] >= '1' && text[p] <= '9' &&
             (text[p + 1] == '+' || text[p + 1] == '-')) {
    width = text[p] - '0';
    sign = text[p + 1] == '-' ? -1 : 1;
    p += 2;
  }
  int64_t offset = scan_digits(text, length, &p);
  *at = p;
  int64_t value = clamp_to_i32((int64_t)ctx->stamping.current_page + sign * offset);
  return append_padded(ctx, out, value, (size_t)width);
}

int is_counter_delimiter(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' ||
         c == '<' || c == '>' || c == '[' || c == ']';
}

}  // namespace

int pdw_expand_counter_macro(PdwContext* ctx, const char* text, size_t length, size_t* position,
                             PdwText* out, int64_t base) {
  // The character after the letter stands for the opening bracket.
  size_t field = *position + 3;
  size_t end = field;
  while (end < length && !is_counter_delimiter(text[end])) end++;
  if (field > length || end >= length || text[end] != ']') {
    *position += 2;
    return 1;
  }
  size_t at = field;
  int64_t sign = 1;
  if (at < end && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
  int64_t start = sign * scan_digits(text, end, &at);
  if (start <= 0) start = 1;
  *position = end + 1;
  return append_padded(ctx, out, clamp_to_i32(start + base - 1), end - field);
}

int pdw_append_expanded_macros(PdwContext* ctx, const char* text, PdwText* out) {
  if (!text) return 1;
  size_t length = strlen(text);
  size_t i = 0;
  PdwLocalTime now;
  int have_time = 0;
  while (i < length && !out->failed) {
    const char* backslash = (const char*)memchr(text + i, '\\', length - i);
    size_t plain = backslash ? (size_t)(backslash - text) - i : length - i;
    if (plain) {
      pdw_text_append(ctx, out, text + i, plain);
      i += plain;
      continue;
    }
    if (i + 1 >= length) {  // a backslash that ends the text stays
      pdw_text_append(ctx, out, "\\", 1);
      break;
    }
    char letter = text[i + 1];
    if ((letter == 't' || letter == 'd' || letter == 'D') && !have_time) {
      pdw_local_time(&now);
      have_time = 1;
    }
    int set = 1;
    size_t next = i + 2;
    switch (letter) {
      case 't':
        append_three(ctx, out, now.hour, now.minute, now.second, ':', 2);
        break;
      case 'd':
        append_three(ctx, out, now.month, now.day, now.year, '-', 4);
        break;
      case 'D':
        append_three(ctx, out, now.day, now.month, now.year, '-', 4);
        break;
      case 'p':
        pdw_text_printf(ctx, out, "%d", ctx->stamping.current_page);
        break;
      case 'P':
        next = i;
        append_page_macro(ctx, text, length, &next, out);
        break;
      case 'c':
        pdw_text_printf(ctx, out, "%d", ctx->existing.page_count);
        break;
      case 'T':
        append_info_value(ctx, &ctx->info.values[PDW_INFO_TITLE], out, &set);
        break;
      case 'A':
        append_info_value(ctx, &ctx->info.values[PDW_INFO_AUTHOR], out, &set);
        break;
      case 'S':
        append_info_value(ctx, &ctx->info.values[PDW_INFO_SUBJECT], out, &set);
        break;
      case '\\':
        pdw_text_append(ctx, out, "\\", 1);
        break;
      case 'n':
        pdw_text_append(ctx, out, "\n", 1);
        break;
      case 'f':
      case 'F':
        append_file_part(ctx, out, letter == 'f');
        break;
      case 'b':
      case 'B':
        next = i;
        pdw_expand_counter_macro(
            ctx, text, length, &next, out,
            letter == 'b' ? ctx->stamping.current_page : ctx->existing.page_count);
        break;
      case 'h':
        pdw_text_append(ctx, out, "1", 1);
        break;
      case 'H':
        pdw_text_append(ctx, out, "XXX", 3);
        break;
      default:
        set = 0;
        break;
    }
    // Unknown escapes and unset values stay as their two characters.
    if (!set) pdw_text_append(ctx, out, text + i, 2);
    i = next;
  }
  return !out->failed;
}

char* pdw_expand_stamp_macros(PdwContext* ctx, const char* text, size_t* length) {
  if (length) *length = 0;
  if (!pdw_context_valid(ctx) || !text) return NULL;
  PdwText out;
  pdw_text_init(&out);
  if (!pdw_text_reserve(ctx, &out, strlen(text) + 1) ||
      !pdw_append_expanded_macros(ctx, text, &out)) {
    pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory to expand the macros of a stamp text");
    pdw_text_free(ctx, &out);
    return NULL;
  }
  if (length) *length = out.length;
  return out.data;
}
