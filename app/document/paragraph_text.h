// The text of a paragraph item: its file read into lines in the system code
// page, the lines wrapped to the page width, and page breaks put where
// pages are full. A line holding only a form feed (0x0C) is a page break.
#ifndef SHEAF_APP_DOCUMENT_PARAGRAPH_TEXT_H
#define SHEAF_APP_DOCUMENT_PARAGRAPH_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "app/document/page_spec.h"
#include "writer/pdw.h"

struct PdwContext;

// The largest page size in points, which pages a paragraph grows or widens
// stop at.
constexpr int kMaxParagraphPageSize = PDW_MAX_PAGE_SIZE;

// The line that stands for a page break.
extern const char kPageBreakLine[];
// 1 when line is a page break.
int is_page_break(const std::string& line);

// Encodings by byte-order mark.
enum {
  kTextCodePage = 1,  // no mark: the system code page
  kTextUtf8 = 2,      // EF BB BF
  kTextUtf16le = 3,   // FF FE
  kTextUtf16be = 4    // FE FF
};

// Empties lines and fills it with the lines of the item's file (tabs
// expanded, form feeds made page breaks when the item breaks pages at
// them). 1, or 0 when the file cannot be read or memory is short (lines
// are then empty).
int load_text_file_lines(const ParagraphItem& item, std::vector<std::string>* lines);
// The encoding that the start of a NUL-terminated text names (kText*).
int detect_text_encoding(const char* text);
// Replace a file's bytes by their text in the system code page, the
// byte-order mark (3 or 2 bytes) dropped; a character that cannot be read or
// has no equivalent becomes "?". 1 exact, 0 with replacements.
int utf8_to_ansi(std::string* text);
int utf16le_to_ansi(std::string* text);
int utf16be_to_ansi(std::string* text);

// Blanks a tab becomes: tab_width, below 1 meaning 4 and above 16 meaning 16.
int paragraph_tab_width(int tab_width);
// Copies one line from *cursor (a NUL-terminated text) to out and moves the
// cursor past it. CR LF, a lone CR or LF ends the line; a tab becomes
// paragraph_tab_width blanks; a form feed with form_feed_breaks ends a line
// that holds characters (and is read again), or on its own is the whole line
// (a page break); without form_feed_breaks it is dropped. A line that ends
// empty is one blank. Gives the characters written, 0 at the end of the
// text.
int read_text_line(const char** cursor, std::string* out, int tab_width, int form_feed_breaks);
// Appends one character to out.
void put_text_char(std::string* out, int character);

// With wrap_mode not 0 and widen_page 0: replaces every line that is wider
// than the page (spec's width less both margins) by the pieces that fit.
void wrap_paragraph_lines(PdwContext* writer, const ParagraphItem& item, PageSpec* spec, int font,
                          std::vector<std::string>* lines);
// Takes the next piece of *rest (*remaining characters) that fits in
// page_width less both margins into out: the whole rest (rest becomes null,
// remaining 0), or at least one character, the break moved to a word
// boundary with wrap_mode 1. The rest ends with a NUL after remaining
// characters. 1, or 0 when there is nothing left.
int fit_text_line(PdwContext* writer, const ParagraphItem& item, int font, int page_width,
                  const char** rest, size_t* remaining, std::string* out);
// Where a break at position (in the piece that begins at start, of a
// NUL-terminated text) moves with
// word wrapping: the letters of the word ahead when fewer of them lie ahead
// than behind (counting position), else back before the word (negative);
// 0 when position is no ASCII letter.
int word_boundary_offset(const char* start, const char* position);
// grow_page: the page grows to hold every line (up to 14400 points).
// Otherwise with split_pages: a page break goes before every line that
// would end below the bottom margin (each page holds at least one line).
void split_paragraph_pages(PdwContext* writer, const ParagraphItem& item, PageSpec* spec,
                           std::vector<std::string>* lines);

#endif  // SHEAF_APP_DOCUMENT_PARAGRAPH_TEXT_H
