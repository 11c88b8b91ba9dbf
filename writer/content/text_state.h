// Text of a page's content: text objects, the text state of each save level
// (font, size, spacings, scaling, leading, rise, render mode, text and
// line-start matrices), font selection, positioning, showing strings and
// continuing lines, measuring with the font widths, and the underline,
// overline and strikeout drawn under, over and through shown strings.
//
// Each save level holds one text state beside its graphics and colour
// states; saving copies it to the new level and restoring returns to the
// lower level's. The state is reset at document start and when a page
// begins and ends. Outside a page the text-state setters only store their
// values; nothing is written outside a content stream.
#ifndef SHEAF_WRITER_CONTENT_TEXT_STATE_H
#define SHEAF_WRITER_CONTENT_TEXT_STATE_H

#include <stddef.h>
#include <stdint.h>

struct PdwContext;

// Render modes 0..7; from PDW_RENDER_MODE_CLIP on, every shown string ends
// its text object.
#define PDW_RENDER_MODE_MAX 7
#define PDW_RENDER_MODE_CLIP 4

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
  float line_matrix[6];  // line-start matrix: e is where the next line starts
};

// Text settings: what holds for the open text object and the decorations,
// beside the per-level text state.
struct PdwTextSettings {
  // 1 once the leading and the non-zero spacings have been written in the
  // open text object; cleared when a text object begins, when the leading
  // changes and when a spacing is set on a page.
  int32_t header_written;
  // 1 while the content's text matrix is the state's: a string may then be
  // shown without writing the matrix first.
  int32_t matrix_written;
  // 1 while the content's line matrix (where the next-line operator starts)
  // has the state's line-start x: the next line may then be begun with that
  // operator; else the text matrix is written.
  int32_t line_start_written;
  // When set, every shown string gets the decoration first.
  int32_t underline;
  int32_t overline;
  int32_t strikeout;
};

// Resets the current level's text state and the settings above.
void pdw_reset_text_state(PdwContext* ctx);

// Begins a text object unless one is open (text procedure set, content
// state text, header to be written, current point cleared); with
// write_matrix the text matrix is written either way. A new text object
// whose text matrix is not the identity gets it written too, so that the
// content's matrix is always the state's.
void pdw_begin_text_object(PdwContext* ctx, int write_matrix);
// Ends the open text object (content state back to an open stream); nothing
// when no text object is open.
void pdw_end_text_object(PdwContext* ctx);

// Text-state setters (the parameters by keyword reach them). They act on
// the current level; on a page they write their operator (the spacings
// only when 0; other values go with the next shown string), outside a
// page they only store. Horizontal scaling is in percent (0 is reported,
// code 9); a render mode outside 0..7 is reported (code 11) and ignored.
void pdw_set_char_spacing(PdwContext* ctx, float value);
void pdw_set_word_spacing(PdwContext* ctx, float value);
void pdw_set_horizontal_scaling(PdwContext* ctx, float percent);
void pdw_set_leading(PdwContext* ctx, float value);
void pdw_set_text_render_mode(PdwContext* ctx, int32_t mode);
void pdw_set_text_rise(PdwContext* ctx, float value);

// The advance of length bytes of text in font font at size, with the
// current level's spacings, scaling and text matrix: the sum of width x
// size / 1000 plus the char spacing (and the word spacing for each byte
// 32), times a of the text matrix and the scaling. A CID-keyed font
// measures 0; so does a font index outside the table (code 3).
float pdw_measure_text(PdwContext* ctx, const char* text, size_t length, int32_t font, float size);

// Decorations of length bytes of text shown at (x, y) in the current font:
// a stroked line as wide as the measured text.
void pdw_draw_underline(PdwContext* ctx, const char* text, size_t length, float x, float y);
void pdw_draw_overline(PdwContext* ctx, const char* text, size_t length, float x, float y);
void pdw_draw_strikeout(PdwContext* ctx, const char* text, size_t length, float x, float y);
// The decorations whose flags are set, in that order.
void pdw_draw_text_decorations(PdwContext* ctx, const char* text, size_t length, float x, float y);

#endif  // SHEAF_WRITER_CONTENT_TEXT_STATE_H
