#include "app/reading/page_list.h"

#include "app/reading/parsed_document.h"

#include <utility>

#include <Object.h>
#include <Array.h>
#include <Dict.h>
#include <XRef.h>

namespace {

struct Box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Inheritable attributes of a node of the page tree.
struct Attributes {
  Box media;
  Box crop;
  bool have_crop = false;
  int rotation = 0;
};

// A box entry: an array of four numbers, not all zero, put in order.
bool read_box(Dict* dict, const char* key, Box* box) {
  Object value = dict->lookup(key);
  if (!value.isArray() || value.arrayGetLength() != 4) return false;
  double v[4] = {0, 0, 0, 0};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    Object number = value.arrayGet(i);
    if (number.isNum())
      v[i] = number.getNum();
    else
      ok = false;
  }
  Box read;
  read.x1 = v[0];
  read.y1 = v[1];
  read.x2 = v[2];
  read.y2 = v[3];
  if (read.x1 == 0 && read.x2 == 0 && read.y1 == 0 && read.y2 == 0) ok = false;
  if (!ok) return false;
  if (read.x1 > read.x2) std::swap(read.x1, read.x2);
  if (read.y1 > read.y2) std::swap(read.y1, read.y2);
  *box = read;
  return true;
}

void clip(Box* box, const Box& to) {
  if (box->x1 < to.x1)
    box->x1 = to.x1;
  else if (box->x1 > to.x2)
    box->x1 = to.x2;
  if (box->x2 < to.x1)
    box->x2 = to.x1;
  else if (box->x2 > to.x2)
    box->x2 = to.x2;
  if (box->y1 < to.y1)
    box->y1 = to.y1;
  else if (box->y1 > to.y2)
    box->y1 = to.y2;
  if (box->y2 < to.y1)
    box->y2 = to.y1;
  else if (box->y2 > to.y2)
    box->y2 = to.y2;
}

// The attributes of a node: its parent's (a US Letter media box at the
// root) overridden by its own entries.
Attributes attributes_of(const Attributes* parent, Dict* dict, bool is_page) {
  Attributes a;
  if (parent) {
    a = *parent;
  } else {
    a.media.x2 = 612;
    a.media.y2 = 792;
  }
  Box box;
  if (read_box(dict, "MediaBox", &box)) a.media = box;
  if (read_box(dict, "CropBox", &a.crop)) a.have_crop = true;
  if (!a.have_crop) a.crop = a.media;
  if (is_page) {
    // A crop box is never larger than the media box, and lies within it.
    if (a.crop.x2 - a.crop.x1 > a.media.x2 - a.media.x1) {
      a.crop.x1 = a.media.x1;
      a.crop.x2 = a.media.x2;
    }
    if (a.crop.y2 - a.crop.y1 > a.media.y2 - a.media.y1) {
      a.crop.y1 = a.media.y1;
      a.crop.y2 = a.media.y2;
    }
    clip(&a.crop, a.media);
  }
  Object rotate = dict->lookup("Rotate");
  if (rotate.isInt()) a.rotation = rotate.getInt();
  a.rotation %= 360;
  if (a.rotation < 0) a.rotation += 360;
  return a;
}

struct Node {
  Object kids;
  Ref ref;
  Attributes attributes;
  int next_kid;
};

// The nodes on the path from the root, marked by object number: whether a
// kid is one of them (and so closes a loop) is one look, however deep the
// tree. Every look is counted.
class PathMarks {
 public:
  PathMarks(int entries, PageListWork* work) : marks_((size_t)entries, 0), work_(work) {}
  // For a number in the cross-reference table (in_table).
  bool holds(int number) {
    ++work_->path_checks;
    return marks_[(size_t)number] != 0;
  }
  void enter(int number) { marks_[(size_t)number] = 1; }
  void leave(int number) { marks_[(size_t)number] = 0; }
  bool in_table(int number) const { return number >= 0 && (size_t)number < marks_.size(); }

 private:
  std::vector<char> marks_;
  PageListWork* work_;
};

}  // namespace

int read_page_list(const ParsedDocument& document, int count, std::vector<PageListEntry>* pages,
                   PageListWork* work) {
  pages->clear();
  PageListWork ignored;
  if (!work) work = &ignored;
  XRef* xref = document.xref();
  if (!xref) return 0;
  if (count <= 0) return 1;
  Object catalog = xref->getCatalog();
  if (!catalog.isDict()) return 0;
  const Object& root_ref = catalog.dictLookupNF("Pages");
  if (!root_ref.isRef() || root_ref.getRefNum() < 0 ||
      root_ref.getRefNum() >= xref->getNumObjects())
    return 0;
  Object root = catalog.dictLookup("Pages");
  if (!root.isDict() || root.isDict("Page") || !root.dictLookup("Count").isNum()) return 0;

  PathMarks on_path(xref->getNumObjects(), work);
  on_path.enter(root_ref.getRefNum());
  std::vector<Node> path;
  path.push_back(Node{root.dictLookup("Kids"), root_ref.getRef(),
                      attributes_of(nullptr, root.getDict(), false), 0});
  while (!path.empty()) {
    Node& node = path.back();
    if (!node.kids.isArray()) return 0;
    if (node.next_kid >= node.kids.arrayGetLength()) {
      on_path.leave(node.ref.num);
      path.pop_back();
      if (!path.empty()) path.back().next_kid++;
      continue;
    }
    const Object& kid_ref = node.kids.arrayGetNF(node.next_kid);
    ++work->kids;
    if (!kid_ref.isRef()) return 0;
    // A kid beyond the cross-reference table is null to the core.
    if (!on_path.in_table(kid_ref.getRefNum())) return 0;
    if (on_path.holds(kid_ref.getRefNum())) return 0;
    Object kid = document.fetch(kid_ref.getRefNum(), kid_ref.getRefGen());
    if (!kid.isDict()) return 0;
    Dict* dict = kid.getDict();
    if (kid.isDict("Page") || !dict->hasKey("Kids")) {
      if (!kid.isDict("Page")) return 0;
      const Object& annots = dict->lookupNF("Annots");
      const Object& contents = dict->lookupNF("Contents");
      if (!(annots.isRef() || annots.isArray() || annots.isNull()) ||
          !(contents.isRef() || contents.isArray() || contents.isNull()))
        return 0;
      if (pages->size() >= (size_t)count) return 0;
      Attributes a = attributes_of(&node.attributes, dict, true);
      pages->push_back(PageListEntry{kid_ref.getRefNum(), kid_ref.getRefGen(), a.crop.x1, a.crop.y1,
                                     a.crop.x2, a.crop.y2, a.rotation});
      node.next_kid++;
    } else {
      Attributes a = attributes_of(&node.attributes, dict, false);
      Object kids = kid.dictLookup("Kids");
      on_path.enter(kid_ref.getRefNum());
      path.push_back(Node{std::move(kids), kid_ref.getRef(), a, 0});
    }
  }
  if (pages->size() != (size_t)count) {
    pages->clear();
    return 0;
  }
  return 1;
}
