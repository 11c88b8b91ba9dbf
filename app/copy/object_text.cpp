/*
 * Wraps a writer text buffer: every append grows it through the writer, and fail only sets its
 * failed flag.
 */
#include "app/copy/object_text.h"

#include <cstdarg>
#include <cstring>

ObjectText::ObjectText(PdwContext* writer) : writer_(writer) {
  pdw_text_init(&text_);
  pdw_text_reserve(writer_, &text_, 0);
}

ObjectText::~ObjectText() {
  pdw_text_free(writer_, &text_);
}

int ObjectText::append(const char* bytes, size_t count) {
  return pdw_text_append(writer_, &text_, bytes, count);
}

int ObjectText::append(const char* string) {
  return append(string, strlen(string));
}

int ObjectText::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int ok = pdw_text_vprintf(writer_, &text_, format, args);
  va_end(args);
  return ok;
}

int ObjectText::append_name(const char* name) {
  if (!pdw_text_reserve(writer_, &text_, 3 * strlen(name) + 2)) return 0;
  char* cursor = text_.data + text_.length;
  *cursor++ = '/';
  write_escaped_name(name, &cursor);
  // The length comes from the cursor, so the NUL written after the blank is not counted and the
  // next append overwrites it.
  text_.length = (size_t)(cursor - text_.data);
  return 1;
}

void ObjectText::trim_trailing_blanks() {
  while (text_.length > 0 && text_.data[text_.length - 1] == ' ') text_.data[--text_.length] = '\0';
}

void ObjectText::clear() {
  pdw_text_clear(&text_);
}

void ObjectText::fail() {
  text_.failed = 1;
}

void write_escaped_name(const char* name, char** cursor) {
  char* out = *cursor;
  out += pdw_syntax_escape_name(name, strlen(name), out);
  *out++ = ' ';
  *out = '\0';
  *cursor = out;
}
