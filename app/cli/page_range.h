// Page ranges: texts such as 1-3,7,10- turned into the page numbers of one
// document, given its page count.
#ifndef SHEAF_APP_CLI_PAGE_RANGE_H
#define SHEAF_APP_CLI_PAGE_RANGE_H

#include <cstddef>
#include <string>
#include <vector>

// Longest item; a longer one is a syntax error. A range text may be of any
// length: each item is clipped to the document's pages, and a page is
// listed once however often the text names it.
constexpr std::size_t kMaxPageItemLength = 51;

enum PageRangeKind {
  kPageRangeSingle = 1,  // N
  kPageRangeUpTo = 2,    // -N: pages 1 to N
  kPageRangeFrom = 3,    // N-: page N to the last
  kPageRangeSpan = 4,    // A-B
};

struct PageRangeItem {
  std::string text;  // the item as written, blanks stripped
  int kind = 0;
  int from = 0;
  int to = 0;
};

class PageRangeParser {
 public:
  PageRangeParser();

  // 1 on success, 0 on a syntax error (error_text tells which). Items are
  // separated by runs of commas. Numbers above the page count mean the last
  // page, 0 means page 1, numbers beyond an int count as the largest int.
  // Pages named again are dropped unless keep_duplicates is set. A
  // document without pages gives an empty list.
  int parse(const std::string& text, int page_count, int keep_duplicates);

  // The next page of the list, 0 when none is left.
  int next_page();
  // Number of pages in the list.
  int page_count() const { return count_; }
  const std::string& error_text() const { return error_text_; }

  // The steps of parse.
  int parse_item(PageRangeItem& item, int page_count);
  // Lists the pages of the items in order; without keep_duplicates a page
  // is listed where it first appears only.
  void expand(int keep_duplicates);
  void append_item(const PageRangeItem& item);
  int set_syntax_error(const std::string& text);
  static int is_number(const std::string& text);

 private:
  std::vector<int> pages_;  // the pages of every item in order
  int count_ = 0;           // entries of the list
  int cursor_ = -1;         // next entry for next_page; -1 until expanded
  int document_pages_ = 0;
  std::string error_text_;
  std::vector<PageRangeItem> items_;
};

// Removes leading and trailing blanks (the space character) in place.
void strip_spaces(std::string& text);

// Parses text for a document of page_count pages and appends its pages to
// selected_pages in list order (selected_pages is not emptied first). A
// syntax error appends nothing. Gives the parse result.
int parse_page_selection(const std::string& text, int page_count, int keep_duplicates);

#endif  // SHEAF_APP_CLI_PAGE_RANGE_H
