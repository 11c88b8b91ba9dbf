// The text of a paragraph item: the file read whole, converted from the
// encoding its byte-order mark names to the system code page, cut into
// lines with tabs expanded, the lines wrapped to the page width at the
// character or at word boundaries, and page breaks put where pages are
// full.
#include "app/document/paragraph_text.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <new>

#include "platform/code_page.h"
#include "platform/file_contents.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

const char kPageBreakLine[] = "\f";

namespace {

// Converts the text after a byte-order mark of mark_length bytes from the
// encoding named to the system code page, in place.
int convert_after_mark(std::string* text, size_t mark_length, const char* encoding) {
  text->erase(0, std::min(mark_length, text->size()));
  std::string converted;
  const int result = text_to_system_code_page(*text, encoding, converted);
  text->swap(converted);
  return result == 1 ? 1 : 0;
}

// 1 for an ASCII letter.
bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int is_page_break(const std::string& line) {
  return line == kPageBreakLine;
}

int load_text_file_lines(const ParagraphItem& item, std::vector<std::string>* lines) {
  if (!lines) return 0;
  lines->clear();
  if (!item.file_name) return 0;
  const int form_feed_breaks = item.grow_page == 0 && item.split_pages == 1;
  try {
    std::string text;
    if (!read_file_contents(item.file_name, text)) return 0;
    switch (detect_text_encoding(text.c_str())) {
      case kTextUtf8:
        utf8_to_ansi(&text);
        break;
      case kTextUtf16le:
        utf16le_to_ansi(&text);
        break;
      case kTextUtf16be:
        utf16be_to_ansi(&text);
        break;
      default:
        break;
    }
    // The text ends at its first NUL.
    const char* cursor = text.c_str();
    std::string line;
    while (read_text_line(&cursor, &line, item.tab_width, form_feed_breaks) > 0)
      lines->push_back(line);
  } catch (const std::bad_alloc&) {
    lines->clear();
    return 0;
  }
  return 1;
}

int detect_text_encoding(const char* text) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  if (!b) return kTextCodePage;
  // Each test stops at the text's NUL, which no mark holds.
  if (b[0] == 0xFF && b[1] == 0xFE) return kTextUtf16le;
  if (b[0] == 0xFE && b[1] == 0xFF) return kTextUtf16be;
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kTextUtf8;
  return kTextCodePage;
}

int utf8_to_ansi(std::string* text) {
  return convert_after_mark(text, 3, "UTF-8");
}

int utf16le_to_ansi(std::string* text) {
  return convert_after_mark(text, 2, "UTF-16LE");
}

int utf16be_to_ansi(std::string* text) {
  return convert_after_mark(text, 2, "UTF-16BE");
}

int paragraph_tab_width(int tab_width) {
  if (tab_width < 1) return 4;
  return std::min(tab_width, 16);
}

void put_text_char(std::string* out, int character) {
  out->push_back(static_cast<char>(character));
}

int read_text_line(const char** cursor, std::string* out, int tab_width, int form_feed_breaks) {
  out->clear();
  const char* p = *cursor;
  if (!p || !*p) return 0;
  const int blanks = paragraph_tab_width(tab_width);
  for (;;) {
    const char c = *p;
    if (c == '\0') break;
    if (c == '\r') {
      ++p;
      if (*p == '\n') ++p;
      break;
    }
    if (c == '\n') {
      ++p;
      break;
    }
    if (c == '\f') {
      if (!form_feed_breaks) {
        ++p;
        continue;
      }
      // A form feed ends the line before it; alone it is the page break.
      if (out->empty()) {
        ++p;
        put_text_char(out, '\f');
      }
      break;
    }
    ++p;
    if (c == '\t')
      out->append(static_cast<size_t>(blanks), ' ');
    else
      put_text_char(out, c);
  }
  *cursor = p;
  if (out->empty()) put_text_char(out, ' ');
  return static_cast<int>(std::min<size_t>(out->size(), INT32_MAX));
}

void wrap_paragraph_lines(PdwContext* writer, const ParagraphItem& item, PageSpec* spec, int font,
                          std::vector<std::string>* lines) {
  if (item.widen_page != 0 || item.wrap_mode == 0 || !spec || !lines) return;
  const int page_width = spec->width(-1);
  std::vector<std::string> wrapped;
  std::string piece;
  for (const std::string& line : *lines) {
    const char* rest = line.c_str();
    size_t remaining = line.size();
    while (fit_text_line(writer, item, font, page_width, &rest, &remaining, &piece))
      wrapped.push_back(piece);
  }
  lines->swap(wrapped);
}

int fit_text_line(PdwContext* writer, const ParagraphItem& item, int font, int page_width,
                  const char** rest, size_t* remaining, std::string* out) {
  if (!*rest || !**rest || *remaining == 0) return 0;
  const char* start = *rest;
  const size_t count = *remaining;
  const double margins = static_cast<double>(item.margin_left) + item.margin_right;
  const float size = static_cast<float>(item.font_size);
  // The characters that fit, one at a time.
  size_t k = 0;
  double width = 0;
  while (k < count) {
    const double next = width + pdw_string_width_n(writer, start + k, 1, font, size);
    if (pdw_whole_points_up(next) + margins > page_width) break;
    width = next;
    ++k;
  }
  if (k == count) {
    out->assign(start, count);
    *rest = nullptr;
    *remaining = 0;
    return 1;
  }
  if (item.wrap_mode == 1) {
    // A word that begins the piece stays cut: the break never moves to
    // its start.
    const int offset = word_boundary_offset(start, start + k);
    if (static_cast<int64_t>(k) + offset > 0)
      k = static_cast<size_t>(static_cast<int64_t>(k) + offset);
  }
  // Every piece takes at least one character.
  k = std::min(std::max<size_t>(k, 1), count);
  out->assign(start, k);
  *rest = start + k;
  *remaining = count - k;
  if (*remaining == 0) *rest = nullptr;
  return 1;
}

int word_boundary_offset(const char* start, const char* position) {
  if (!start || !position || position < start || !is_ascii_letter(*position)) return 0;
  // Letters from position back to the piece's start, position counted.
  const size_t index = static_cast<size_t>(position - start);
  size_t behind = 1;
  while (behind <= index && behind < INT32_MAX &&
         is_ascii_letter(position[-static_cast<std::ptrdiff_t>(behind)]))
    ++behind;
  // Only whether fewer letters lie ahead matters: the count stops there.
  size_t ahead = 1;
  while (ahead < behind && is_ascii_letter(position[ahead])) ++ahead;
  return ahead < behind ? static_cast<int>(ahead) : -static_cast<int>(behind);
}

void split_paragraph_pages(PdwContext* writer, const ParagraphItem& item, PageSpec* spec,
                           std::vector<std::string>* lines) {
  if (!spec || !lines) return;
  const int64_t page_height = spec->height(-1);
  const int64_t margins = static_cast<int64_t>(item.margin_bottom) + item.margin_top;
  const int64_t size = item.font_size;
  if (item.grow_page != 0) {
    const int64_t need = static_cast<int64_t>(lines->size()) * size + margins;
    if (need > page_height)
      pdw_set_parameter(writer, PDW_PARAM_PAGE_HEIGHT,
                        static_cast<float>(std::min<int64_t>(need, kMaxParagraphPageSize)));
    return;
  }
  if (item.split_pages == 0) return;
  std::vector<std::string> paged;
  int64_t on_page = 0;
  for (std::string& line : *lines) {
    if (is_page_break(line)) {
      on_page = 0;
    } else {
      // A line that would end below the bottom margin begins a new page,
      // unless it is the page's first.
      if (on_page > 0 && (on_page + 1) * size + margins > page_height) {
        paged.emplace_back(kPageBreakLine);
        on_page = 0;
      }
      ++on_page;
    }
    paged.push_back(std::move(line));
  }
  lines->swap(paged);
}
