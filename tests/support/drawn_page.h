// One page drawn by a test on a document kept in memory, with the page's
// content (inflated), the whole file and the codes reported while drawing.
#ifndef SHEAF_TESTS_SUPPORT_DRAWN_PAGE_H
#define SHEAF_TESTS_SUPPORT_DRAWN_PAGE_H

#include <functional>
#include <string>
#include <vector>

#include "writer/pdw.h"

namespace sheaf_test {

using Draw = std::function<void(PdwContext*)>;

struct Drawn {
  std::string content;  // the page's first content stream, inflated
  std::string file;     // the whole document
  std::string tag;      // the document's resource tag
  std::vector<int> codes;
};

// Makes a one-page document (200 x 200 points) in memory: before runs in
// document scope, draw on the open page; the codes reported while drawing
// are kept.
Drawn draw_page(const Draw& draw, const Draw& before = nullptr);

// Writes two pages (200 x 200 points, uncompressed) on ctx's open document
// and finishes it: the end of the first lets the header leave the output
// buffer, and the second has a web link, which needs PDF 1.1. Result
// pdw_finish_file's.
int finish_with_link_past_the_header(PdwContext* ctx);

// text with every "{T}" replaced by the resource tag.
std::string with_tag(std::string text, const std::string& tag);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_DRAWN_PAGE_H
