// The pages of a parsed document in order, read from its page tree with the
// reading core's own rules (depth first through /Kids, boxes and rotation
// inherited along the way), without the core's page cache, which keeps a
// page object with its dictionaries for every page asked for.
#ifndef SHEAF_APP_READING_PAGE_LIST_H
#define SHEAF_APP_READING_PAGE_LIST_H

#include <vector>

class ParsedDocument;

struct PageListEntry {
  int number;
  int generation;
  // Crop box (the media box when there is none), clipped to the media box.
  double x1, y1, x2, y2;
  // 0..359
  int rotation;
};

// The work that reading a page list took: kids of page-tree nodes looked
// at, and entries of the path from the root compared with a kid while
// looking for a loop.
struct PageListWork {
  long long kids = 0;
  long long path_checks = 0;
};

// Reads the page list of the document whose page count (by the core's rules)
// is count; the tree's objects come through the document's fetch. Gives 1
// and the pages, or 0 when the tree holds something the core treats in its
// own way (a loop, a kid that is not a reference or not a dictionary, a page
// without /Type /Page or with an unusable /Annots or /Contents, fewer or
// more pages than count): the core's page cache must answer then. work, when
// given, receives what the reading took.
int read_page_list(const ParsedDocument& document, int count, std::vector<PageListEntry>* pages,
                   PageListWork* work = nullptr);

#endif  // SHEAF_APP_READING_PAGE_LIST_H
