// Lines of a text item: the expanded text broken into lines that fit the
// item's box (or the page), and lines padded with leading blanks to centre
// or right-align them in the box. Widths are measured with the item's font
// and size, in whole points.
#ifndef SHEAF_APP_DOCUMENT_TEXT_ITEM_LAYOUT_H
#define SHEAF_APP_DOCUMENT_TEXT_ITEM_LAYOUT_H

#include <string>
#include <vector>

struct PdwContext;

// At most this many lines are made.
constexpr int kMaxTextLines = 1024;

struct TextLineLayout {
  int max_width = 0;        // the widest line
  std::vector<int> widths;  // each line's width
  std::vector<std::string> lines;

  int count() const { return static_cast<int>(lines.size()); }
};

// Breaks text into lines: at line feeds; before a character that makes the
// line wider than box_width (when above 0) or than the page width less 2
// points; with wrap at the line's last blank after its first character
// instead (a word without one keeps what fits and loses the rest). With a
// box_height above 0, at most box_height / size lines end at line feeds or
// at the box's width.
void layout_text_lines(PdwContext* writer, int font, int size, int box_width, int box_height,
                       int wrap, const char* text, TextLineLayout* layout);

// Pads the lines narrower than box_width with the most leading blanks that
// stay below half the free width (centre) or the free width (right; centre
// wins). Nothing when neither is set.
void align_text_lines(PdwContext* writer, int font, int size, int box_width, int centre, int right,
                      TextLineLayout* layout);

#endif  // SHEAF_APP_DOCUMENT_TEXT_ITEM_LAYOUT_H
