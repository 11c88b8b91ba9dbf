// The object text: PDF text of objects built in memory before it is
// written, in the writer's growable text (PdwText) through the allocator of
// the writer context it is made with, and released when it goes out of scope.
#ifndef SHEAF_APP_COPY_OBJECT_TEXT_H
#define SHEAF_APP_COPY_OBJECT_TEXT_H

#include <cstddef>

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

class ObjectText {
 public:
  // An empty text (allocated at once; ok() is false when that failed) whose
  // memory comes from writer's allocator.
  explicit ObjectText(PdwContext* writer);
  ~ObjectText();
  ObjectText(const ObjectText&) = delete;
  ObjectText& operator=(const ObjectText&) = delete;

  // Appends bytes (and keeps the NUL after them). Gives 1, or 0 when the
  // text is incomplete (out of memory now or before, or marked failed).
  int append(const char* bytes, size_t count);
  int append(const char* string);
  // Appends text formatted by the writer's formatter (%d, %s, ...).
  int appendf(const char* format, ...);
  // Appends "/", the name escaped as write_escaped_name writes it, and a blank.
  int append_name(const char* name);
  // Cuts the blanks at the end of the text.
  void trim_trailing_blanks();
  // Empties the text (an incomplete text stays incomplete).
  void clear();
  // Marks the text incomplete: every later append fails.
  void fail();

  bool ok() const { return !text_.failed && text_.data; }
  // The text, NUL-terminated ("" when it could not be allocated).
  const char* data() const { return text_.data ? text_.data : ""; }
  size_t length() const { return text_.length; }

 private:
  PdwContext* writer_;
  PdwText text_;
};

// A block that the writer's allocator made, freed with pdw_free when it
// goes: also when memory for a copy of it cannot be had (std::bad_alloc).
class WriterBlock {
 public:
  WriterBlock(PdwContext* writer, void* block) : writer_(writer), block_(block) {}
  ~WriterBlock() { pdw_free(writer_, block_); }
  WriterBlock(const WriterBlock&) = delete;
  WriterBlock& operator=(const WriterBlock&) = delete;

 private:
  PdwContext* writer_;
  void* block_;
};

// Writes the bytes of a name at *cursor, escaped by the writer's one rule
// for names (pdw_syntax_escape_name: "#" and two hex digits for "#", the
// delimiters, white space and bytes outside 0x21..0x7E), then a blank and a
// NUL; *cursor is left on the NUL. The caller provides
// 3 * strlen(name) + 2 bytes.
void write_escaped_name(const char* name, char** cursor);

#endif  // SHEAF_APP_COPY_OBJECT_TEXT_H
