#include "app/cli/page_range.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/cli/front_end.h"

namespace {

// Decimal digits only (checked by the caller); saturates at INT_MAX.
int number_value(const std::string& digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// The first page from page on that is not taken yet. next_free[p] is p for
// a page not taken, else a later page at or before the first free one; the
// entry after the last page named is never taken. The entries passed are
// pointed at the result.
int first_free_page(std::vector<int>& next_free, int page) {
  int found = page;
  while (next_free[static_cast<std::size_t>(found)] != found)
    found = next_free[static_cast<std::size_t>(found)];
  while (page != found) {
    int next = next_free[static_cast<std::size_t>(page)];
    next_free[static_cast<std::size_t>(page)] = found;
    page = next;
  }
  return found;
}

}  // namespace

void strip_spaces(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

PageRangeParser::PageRangeParser() = default;

int PageRangeParser::is_number(const std::string& text) {
  if (text.empty()) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  return 1;
}

int PageRangeParser::set_syntax_error(const std::string& text) {
  error_text_ = "Analysis syntax error,near by '" + text + "'";
  return 0;
}

void PageRangeParser::append_item(const PageRangeItem& item) {
  items_.push_back(item);
}

int PageRangeParser::parse_item(PageRangeItem& item, int page_count) {
  auto clamp = [page_count](int n) {
    if (n > page_count) n = page_count;
    return n == 0 ? 1 : n;
  };
  strip_spaces(item.text);
  const std::string& text = item.text;
  if (text.empty() || text.size() > kMaxPageItemLength) return 0;
  if (is_number(text)) {
    item.kind = kPageRangeSingle;
    item.from = item.to = clamp(number_value(text));
    return 1;
  }
  if (text[0] == '-' && is_number(text.substr(1))) {
    item.kind = kPageRangeUpTo;
    item.from = 1;
    item.to = clamp(number_value(text.substr(1)));
    return 1;
  }
  if (text.back() == '-' && is_number(text.substr(0, text.size() - 1))) {
    item.kind = kPageRangeFrom;
    item.from = clamp(number_value(text.substr(0, text.size() - 1)));
    item.to = page_count;
    return 1;
  }
  std::size_t dash = text.find('-');
  if (dash != std::string::npos && dash != 0 && dash != text.size() - 1) {
    std::string a = text.substr(0, dash);
    std::string b = text.substr(dash + 1);
    if (is_number(a) && is_number(b)) {
      item.kind = kPageRangeSpan;
      item.from = clamp(number_value(a));
      item.to = clamp(number_value(b));
      return 1;
    }
  }
  return 0;
}

void PageRangeParser::expand(int keep_duplicates) {
  pages_.clear();
  count_ = 0;
  cursor_ = -1;
  if (document_pages_ < 1) return;  // a document without pages has nothing to select
  if (keep_duplicates) {
    std::int64_t total = 0;
    for (const PageRangeItem& item : items_) {
      if (item.to >= item.from) total += static_cast<std::int64_t>(item.to) - item.from + 1;
    }
    if (total == 0 || total > INT_MAX) return;
    pages_.reserve(static_cast<std::size_t>(total));
    for (const PageRangeItem& item : items_) {
      for (int page = item.from; page <= item.to && page > 0; ++page) {
        pages_.push_back(page);
        if (page == INT_MAX) break;
      }
    }
  } else {
    // The first occurrence of each page is taken, in the order of the text;
    // the pages already taken are passed over in one step, so that the work
    // grows with the items and the pages of the document, however often the
    // items name the same pages. The table reaches just past the last page
    // named.
    int last = 0;
    for (const PageRangeItem& item : items_) last = std::max(last, item.to);
    std::vector<int> next_free(static_cast<std::size_t>(last) + 2);
    for (std::size_t p = 0; p < next_free.size(); ++p) next_free[p] = static_cast<int>(p);
    for (const PageRangeItem& item : items_) {
      if (item.from < 1 || item.from > item.to) continue;  // as 7-3: no page
      for (int page = first_free_page(next_free, item.from); page <= item.to;
           page = first_free_page(next_free, page)) {
        pages_.push_back(page);
        next_free[static_cast<std::size_t>(page)] = page + 1;
      }
    }
  }
  count_ = static_cast<int>(pages_.size());
  cursor_ = 0;
}

int PageRangeParser::parse(const std::string& text, int page_count, int keep_duplicates) {
  items_.clear();
  pages_.clear();
  count_ = 0;
  cursor_ = -1;
  document_pages_ = page_count;
  if (text.empty()) {
    error_text_ = "Invalid custom pages range!";
    return 0;
  }

  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    if (comma > pos) pieces.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  if (pieces.empty()) return set_syntax_error(text);

  for (const std::string& piece : pieces) {
    PageRangeItem item;
    item.text = piece;
    if (!parse_item(item, page_count)) return set_syntax_error(item.text);
    append_item(item);
  }
  expand(keep_duplicates);
  return 1;
}

int PageRangeParser::next_page() {
  if (cursor_ < 0) return 0;
  while (static_cast<std::size_t>(cursor_) < pages_.size()) {
    int page = pages_[static_cast<std::size_t>(cursor_++)];
    if (page > 0) return page;
  }
  return 0;
}

int parse_page_selection(const std::string& text, int page_count, int keep_duplicates) {
  PageRangeParser parser;
  if (!parser.parse(text, page_count, keep_duplicates)) return 0;
  for (int i = parser.page_count(); i > 0; --i) selected_pages.push_back(parser.next_page());
  return 1;
}
