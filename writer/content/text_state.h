// The text state of a save level and the end of a text object. Each save
// level holds one text state beside its graphics and colour states; saving
// copies it to the new level and restoring returns to the lower level's.
#ifndef SHEAF_WRITER_CONTENT_TEXT_STATE_H
#define SHEAF_WRITER_CONTENT_TEXT_STATE_H

#include <stdint.h>

struct PdwContext;

struct PdwTextState {
  float char_spacing;
  float word_spacing;
  float horizontal_scaling;  // a factor: 1 is 100 percent
  float leading;
  int32_t font;  // index into the font table; -1 none selected
  float size;
  float matrix[6];  // text matrix a b c d e f; e and f: the current position
  int32_t render_mode;
  float rise;
  float line_matrix[6];  // line-start matrix
};

// Ends the open text object (content state back to an open stream); nothing
// when no text object is open.
void pdw_end_text_object(PdwContext* ctx);

#endif  // SHEAF_WRITER_CONTENT_TEXT_STATE_H
