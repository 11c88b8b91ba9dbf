// What every kind of stamp shares: the page being stamped (the stamping
// state of the context), the standard-font codes, the placement of a stamp's box by
// position or position code on a page of any rotation, and the expansion
// of the macros of stamp texts. Nothing here writes to the output.
//
// Stamp coordinates are whole points from the top-left corner of the page
// as it lies unrotated, y growing downward. The same code -1 to -9 on both
// axes names a place on the page as it is displayed (PDW_PLACE_*, writer/
// pdw.h), which follows the page's rotation.
#ifndef SHEAF_WRITER_STAMPS_STAMPS_H
#define SHEAF_WRITER_STAMPS_STAMPS_H

#include <stddef.h>
#include <stdint.h>

#include "writer/core/text_buffer.h"

struct PdwContext;

// Stamping: the page being stamped, as its drawing sees it.
struct PdwStampingState {
  int32_t current_page;  // 1-based; the number that \p and the counters print
  // The stamp being drawn is the last one of its page: no content stream
  // is opened after it.
  int32_t last_on_page;
};

// Document start: no page is being stamped.
int pdw_reset_stamping(PdwContext* ctx);

// The rotation of the page being drawn on or edited: 0, 90, 180 or 270.
int32_t pdw_stamp_page_rotation(const PdwContext* ctx);

// Appends the expansion of text's macros to out (which is not emptied).
// Result 1, or 0 when out could not grow (out->failed is then set).
int pdw_append_expanded_macros(PdwContext* ctx, const char* text, PdwText* out);
// The counter macro \b[digits] or \B[digits] whose letter stands at
// text[*position + 1] (text[*position] is the backslash; length is the
// text's length): appends the counter counted from base and moves
// *position past what it consumed. Without a closing "]" nothing is
// appended and only the backslash and the letter are consumed. Result 1,
// or 0 when out could not grow.
int pdw_expand_counter_macro(PdwContext* ctx, const char* text, size_t length, size_t* position,
                             PdwText* out, int64_t base);

// The page being stamped (from 1): the number that the page macros of
// stamp texts print.
void pdw_set_stamp_page(PdwContext* ctx, int32_t page);
// percent % of whole, truncated to whole points and counted exactly (20 %
// of 300 points is 60, where a float product may fall just below): line
// lengths and image boxes of stamps and page items.
int32_t pdw_whole_percent(int32_t percent, int64_t whole);

#endif  // SHEAF_WRITER_STAMPS_STAMPS_H
