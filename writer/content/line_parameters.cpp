// Line parameters of the current save level: width, cap, join, miter
// limit, flatness and dash. A value out of range is ignored; a value equal
// to the current one writes nothing.
#include "writer/core/context.h"

namespace {

// Where a new line parameter may go: 1 write and store, 0 store only (no
// page open: the next page starts from the defaults), -1 neither (inside a
// path, where the operator may not stand, or no content stream open).
int line_parameter_target(PdwContext* ctx, const char* entry) {
  if (pdw_scope_check(ctx, PDW_SCOPE_PAGE, entry)) return pdw_content_open(ctx, 0) ? 1 : -1;
  return pdw_current_scope(ctx) & (PDW_SCOPE_OBJECT | PDW_SCOPE_DOCUMENT) ? 0 : -1;
}

// Stores a real parameter and writes its operator when it changed.
int set_real_parameter(PdwContext* ctx, float* field, float value, const char* format,
                       const char* entry) {
  if (*field == value) return 1;
  int target = line_parameter_target(ctx, entry);
  if (target < 0) return 0;
  *field = value;
  if (target) pdw_printf(ctx, format, (double)value);
  return 1;
}

// Stores an integer parameter and writes its operator when it changed.
int set_int_parameter(PdwContext* ctx, int32_t* field, int32_t value, const char* format,
                      const char* entry) {
  if (*field == value) return 1;
  int target = line_parameter_target(ctx, entry);
  if (target < 0) return 0;
  *field = value;
  if (target) pdw_printf(ctx, format, value);
  return 1;
}

}  // namespace

int pdw_set_line_width(PdwContext* ctx, float value) {
  if (!pdw_context_valid(ctx) || !(value > 0)) return 0;
  return set_real_parameter(ctx, &pdw_graphics_state(ctx)->line_width, value, "%f w\n",
                            "pdw_set_line_width");
}

int pdw_set_line_cap(PdwContext* ctx, int32_t value) {
  if (!pdw_context_valid(ctx) || value < 0 || value > 2) return 0;
  return set_int_parameter(ctx, &pdw_graphics_state(ctx)->line_cap, value, "%d J\n",
                           "pdw_set_line_cap");
}

int pdw_set_line_join(PdwContext* ctx, int32_t value) {
  if (!pdw_context_valid(ctx) || value < 0 || value > 2) return 0;
  return set_int_parameter(ctx, &pdw_graphics_state(ctx)->line_join, value, "%d j\n",
                           "pdw_set_line_join");
}

int pdw_set_miter_limit(PdwContext* ctx, float value) {
  if (!pdw_context_valid(ctx) || !(value >= 1)) return 0;
  return set_real_parameter(ctx, &pdw_graphics_state(ctx)->miter_limit, value, "%f M\n",
                            "pdw_set_miter_limit");
}

int pdw_set_flatness(PdwContext* ctx, float value) {
  if (!pdw_context_valid(ctx) || !(value >= 0 && value <= 100)) return 0;
  return set_real_parameter(ctx, &pdw_graphics_state(ctx)->flatness, value, "%f i\n",
                            "pdw_set_flatness");
}

// A dash pattern is written every time; a solid line only when a dash is in
// force.
int pdw_set_dash(PdwContext* ctx, float on, float off) {
  if (!pdw_context_valid(ctx) || !(on >= 0) || !(off >= 0)) return 0;
  PdwGraphicsState* gs = pdw_graphics_state(ctx);
  if (on == 0 && off == 0 && !gs->dash_on) return 1;
  int target = line_parameter_target(ctx, "pdw_set_dash");
  if (target < 0) return 0;
  if (on == 0 && off == 0) {
    gs->dash_on = 0;
    if (target) pdw_write_string(ctx, "[] 0 d\n");
  } else {
    gs->dash_on = 1;
    if (target) pdw_printf(ctx, "[%f %f] 0 d\n", (double)on, (double)off);
  }
  return 1;
}
