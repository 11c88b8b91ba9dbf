// Graphics state and paths of a page's content: ten save levels, each with
// a graphics, text and colour state; save and restore; the transformation
// matrix; line parameters and dashes; paths.
//
// Operators are written only while a page's content stream is open and no
// path is being built (save, restore, matrix and line parameters) or while
// a path may be built (path operators). Outside a page the line parameters
// are stored without being written; the next page starts from the defaults.
#ifndef SHEAF_WRITER_CONTENT_GRAPHICS_H
#define SHEAF_WRITER_CONTENT_GRAPHICS_H

#include <stdint.h>

#include "writer/content/color.h"
#include "writer/content/text_state.h"

struct PdwContext;

#define PDW_SAVE_LEVELS 10

// The graphics state of one save level.
struct PdwGraphicsState {
  float ctm[6];  // a b c d e f, as concatenated by the matrix operators
  float x;       // current point
  float y;
  float line_width;
  int32_t line_cap;   // 0 to 2
  int32_t line_join;  // 0 to 2
  float miter_limit;  // at least 1
  float flatness;     // -1: never set on this level; else 0 to 100
  int32_t dash_on;    // 1 while a dash pattern is in force
};

// Save levels: the graphics, text and colour states of each save level.
struct PdwSaveLevels {
  int32_t level;  // current level, 0 to 9
  // Saves refused (beyond the last level, or with no content stream open)
  // and not yet matched: their restores write nothing, so that the save and
  // restore operators of the content stay balanced.
  int32_t refused;
  PdwGraphicsState graphics[PDW_SAVE_LEVELS];
  PdwTextState text[PDW_SAVE_LEVELS];
  PdwColorState color[PDW_SAVE_LEVELS];
};

// The current level's states.
PdwGraphicsState* pdw_graphics_state(PdwContext* ctx);
PdwTextState* pdw_text_state(PdwContext* ctx);
PdwColorState* pdw_color_state(PdwContext* ctx);

// 1 while a page's content stream is open and takes operators: the scope is
// the page (or, with paths allowed, a path) and a stream is open.
int pdw_content_open(const PdwContext* ctx, int paths_allowed);

// Save levels (save and restore: writer/pdw.h). pdw_reset_save_levels
// returns to level 0 with nothing refused (document start and every page
// begin); pdw_check_save_levels reports levels left open at the end of a
// page (code 3).
void pdw_reset_save_levels(PdwContext* ctx);
void pdw_reset_graphics_state(PdwContext* ctx);
void pdw_check_save_levels(PdwContext* ctx);

// Matrices: six values a b c d e f. pdw_matrix_multiply stores m x c into c.
void pdw_matrix_multiply(const float m[6], float c[6]);
int pdw_matrix_is_identity(const float m[6]);
// Transformations, line parameters and path operators: writer/pdw.h.
// value / scale for drawing code that undoes a scale: 0 when the scale is
// 0 (a zero scale collapses the drawing, wherever it is placed) or the
// quotient is not finite.
float pdw_unscale(float value, float scale);

// The path scope, entered by move-to and rectangle, left by painting.
void pdw_begin_path_scope(PdwContext* ctx);
void pdw_end_path_scope(PdwContext* ctx);

#endif  // SHEAF_WRITER_CONTENT_GRAPHICS_H
