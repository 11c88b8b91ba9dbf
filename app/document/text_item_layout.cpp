// Breaking a text item into lines and aligning them.
#include "app/document/text_item_layout.h"

#include <cmath>

#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// Blanks that alignment may put before a line.
constexpr int kMaxAlignBlanks = 2047;

// The width of text in whole points (truncated).
int measure(PdwContext* writer, const std::string& text, int font, int size) {
  float width =
      pdw_string_width_n(writer, text.data(), text.size(), font, static_cast<float>(size));
  if (!(width > 0)) return 0;
  return width >= 2147483647.0f ? 2147483647 : static_cast<int>(width);
}

void finish_line(PdwContext* writer, int font, int size, const std::string& line,
                 TextLineLayout* layout) {
  int width = measure(writer, line, font, size);
  layout->lines.push_back(line);
  layout->widths.push_back(width);
  if (width > layout->max_width) layout->max_width = width;
}

bool is_blank(char c) {
  return c == ' ';
}

// Where the word at text[at] ends: the next blank, line feed or the end.
size_t word_end(const std::string& text, size_t at) {
  while (at < text.size() && !is_blank(text[at]) && text[at] != '\n') ++at;
  return at;
}

}  // namespace

void layout_text_lines(PdwContext* writer, int font, int size, int box_width, int box_height,
                       int wrap, const char* text, TextLineLayout* layout) {
  *layout = TextLineLayout();
  if (!text) return;
  const std::string all(text);
  const int max_lines = box_height > 0 && size > 0 ? box_height / size : 0;
  int32_t page_width = 0;
  pdw_page_geometry(writer, nullptr, nullptr, &page_width, nullptr, nullptr);
  const long page_limit = static_cast<long>(page_width) - 2;

  size_t start = 0;  // where the line being built starts in the text
  size_t at = 0;     // the character taken next
  std::string line;
  while (layout->count() < kMaxTextLines) {
    if (at >= all.size()) {
      if (!line.empty()) finish_line(writer, font, size, line, layout);
      return;
    }
    const char c = all[at];
    if (c == '\n') {
      finish_line(writer, font, size, line, layout);
      line.clear();
      start = at = at + 1;
      if (max_lines > 0 && layout->count() >= max_lines) return;
      continue;
    }
    line.push_back(c);
    const int width = measure(writer, line, font, size);
    const bool over_box = box_width > 0 && width > box_width;
    const bool over_page = !over_box && width > page_limit;
    // A line always keeps its first character, so that every line moves on.
    if ((!over_box && !over_page) || line.size() == 1) {
      ++at;
      continue;
    }
    size_t blank = std::string::npos;
    if (wrap) {
      for (size_t k = line.size() - 1; k >= 1; --k)
        if (is_blank(line[k])) {
          blank = k;
          break;
        }
    }
    if (blank != std::string::npos) {
      // The line ends at its last blank, which it drops.
      line.resize(blank);
      at = start + blank;
      if (over_page) ++at;
    } else {
      line.pop_back();
      // With wrap, the rest of a word that does not fit is dropped.
      if (wrap) at = word_end(all, at);
    }
    finish_line(writer, font, size, line, layout);
    line.clear();
    if (over_page) {
      while (at < all.size() && is_blank(all[at])) ++at;
    } else if (max_lines > 0 && layout->count() >= max_lines) {
      return;
    }
    start = at;
  }
}

void align_text_lines(PdwContext* writer, int font, int size, int box_width, int centre, int right,
                      TextLineLayout* layout) {
  if (!centre && !right) return;
  for (int i = 0; i < layout->count(); ++i) {
    const int width = layout->widths[i];
    if (width >= box_width) continue;
    const int target = centre ? static_cast<int>((box_width - width) * 0.5) : box_width - width;
    if (target <= 0) continue;
    std::string blanks;
    while (static_cast<int>(blanks.size()) < kMaxAlignBlanks &&
           measure(writer, blanks + " ", font, size) < target)
      blanks.push_back(' ');
    if (!blanks.empty()) layout->lines[i] = blanks + layout->lines[i];
  }
}
