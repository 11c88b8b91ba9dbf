// The current transformation matrix: concatenation, translation, scaling
// and rotation, each written as one matrix operator.
#include <math.h>

#include "writer/core/context.h"

// Replaces c with m times c, so m acts first and c after; r holds the result because c is still
// read while it is filled. Example: m = {1,0,0,1,5,0} and c = {2,0,0,2,0,0} give {2,0,0,2,10,0}.
void pdw_matrix_multiply(const float m[6], float c[6]) {
  float r[6];
  r[0] = m[0] * c[0] + m[1] * c[2];
  r[1] = m[0] * c[1] + m[1] * c[3];
  r[2] = m[2] * c[0] + m[3] * c[2];
  r[3] = m[2] * c[1] + m[3] * c[3];
  r[4] = m[4] * c[0] + m[5] * c[2] + c[4];
  r[5] = m[4] * c[1] + m[5] * c[3] + c[5];
  for (int i = 0; i < 6; i++) c[i] = r[i];
}

int pdw_matrix_is_identity(const float m[6]) {
  return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// Writes the matrix operator and concatenates m onto the current level's
// matrix; the identity changes nothing (an open text object stays open).
int pdw_concat_matrix(PdwContext* ctx, const float m[6]) {
  if (!pdw_context_valid(ctx) || !m) return 0;
  // The identity returns 1 before the scope check, so it succeeds even outside a page and writes
  // nothing.
  if (pdw_matrix_is_identity(m)) return 1;
  if (!pdw_scope_check(ctx, PDW_SCOPE_PAGE, "pdw_concat_matrix") || !pdw_content_open(ctx, 0))
    return 0;
  // The matrix operator is written outside any text object.
  pdw_end_text_object(ctx);
  pdw_printf(ctx, "%f %f %f %f %f %f cm\n", (double)m[0], (double)m[1], (double)m[2], (double)m[3],
             (double)m[4], (double)m[5]);
  pdw_matrix_multiply(m, pdw_graphics_state(ctx)->ctm);
  return 1;
}

int pdw_translate(PdwContext* ctx, float tx, float ty) {
  if (!pdw_context_valid(ctx)) return 0;
  if (tx == 0 && ty == 0) return 1;
  const float m[6] = {1, 0, 0, 1, tx, ty};
  return pdw_concat_matrix(ctx, m);
}

int pdw_scale(PdwContext* ctx, float sx, float sy) {
  if (!pdw_context_valid(ctx)) return 0;
  if (sx == 1 && sy == 1) return 1;
  // A zero scale is reported but still concatenated.
  if (sx == 0 || sy == 0) pdw_signal_error(ctx, PDW_ERR_RANGE, "scale of 0");
  const float m[6] = {sx, 0, 0, sy, 0, 0};
  return pdw_concat_matrix(ctx, m);
}

int pdw_rotate(PdwContext* ctx, float degrees) {
  if (!pdw_context_valid(ctx)) return 0;
  if (degrees == 0) return 1;
  // Degrees times pi/180; 90 degrees gives about {0,1,-1,0,0,0}.
  double s = (double)degrees * 0.017453292519943295;
  float cs = (float)cos(s);
  float sn = (float)sin(s);
  const float m[6] = {cs, sn, -sn, cs, 0, 0};
  return pdw_concat_matrix(ctx, m);
}

// Gives 0 for a zero scale or a quotient that is not finite.
float pdw_unscale(float value, float scale) {
  if (scale == 0) return 0;
  float q = value / scale;
  return isfinite(q) ? q : 0;
}
