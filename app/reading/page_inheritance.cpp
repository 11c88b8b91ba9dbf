// Inheritable page entries looked up in the page tree.
#include "app/reading/page_inheritance.h"

#include <Dict.h>

#include <unordered_set>

#include "app/reading/parsed_document.h"

const char* const kInheritedPageKeys[kInheritedPageKeyCount] = {"Resources", "MediaBox", "CropBox",
                                                                "Rotate"};

void find_inherited_page_values(ParsedDocument* document, const Object& page,
                                Object inherited[kInheritedPageKeyCount]) {
  if (!page.isDict()) return;
  Dict* pd = page.getDict();
  // wanted stays false when the page has every key itself, so no ancestor is fetched.
  bool wanted = false;
  for (int k = 0; k < kInheritedPageKeyCount; ++k) {
    if (pd->hasKey(kInheritedPageKeys[k]))
      inherited[k].setToNull();
    else
      wanted = true;
  }
  if (!wanted) return;
  // visited holds the object numbers of ancestors already fetched; a repeat ends the loop, so a
  // /Parent cycle stops.
  std::unordered_set<int> visited;
  Object node = pd->lookupNF("Parent").copy();
  while (node.isRef() && visited.insert(node.getRefNum()).second) {
    // fetch_kept keeps each fetched node, so pages that share ancestors fetch them only once.
    Object parent = document->fetch_kept(node.getRefNum(), node.getRefGen());
    if (!parent.isDict()) break;
    Dict* d = parent.getDict();
    for (int k = 0; k < kInheritedPageKeyCount; ++k) {
      if (!inherited[k].isNone()) continue;  // found, or the page has its own
      const Object& v = d->lookupNF(kInheritedPageKeys[k]);
      // A null entry counts as absent, so a higher ancestor may still supply the key.
      if (!v.isNull()) inherited[k] = v.copy();
    }
    node = d->lookupNF("Parent").copy();
  }
}
