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

// text with every "{T}" replaced by the resource tag.
std::string with_tag(std::string text, const std::string& tag);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_DRAWN_PAGE_H
