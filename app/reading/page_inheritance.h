// The entries that a page takes from its page-tree ancestors when it has
// none of its own: resources, media box, crop box and rotation.
#ifndef SHEAF_APP_READING_PAGE_INHERITANCE_H
#define SHEAF_APP_READING_PAGE_INHERITANCE_H

#include <Object.h>

class ParsedDocument;

// The inheritable keys, in the order of the values find_inherited_page_values gives.
enum { kInheritedResources, kInheritedMediaBox, kInheritedCropBox, kInheritedRotate };
constexpr int kInheritedPageKeyCount = 4;
extern const char* const kInheritedPageKeys[kInheritedPageKeyCount];

// For each inheritable key: null when the page (a dictionary) has its own
// entry, the nearest ancestor's value (unresolved) when one has it, none
// when no ancestor has it. A /Parent chain that loops ends the search.
void find_inherited_page_values(ParsedDocument* document, const Object& page,
                                Object inherited[kInheritedPageKeyCount]);

#endif  // SHEAF_APP_READING_PAGE_INHERITANCE_H
