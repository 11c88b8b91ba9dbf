#include "app/document/update_page_tree.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "app/copy/object_text.h"
#include "app/copy/serialize_object.h"
#include "app/reading/page_inheritance.h"
#include "app/reading/parsed_document.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

namespace {

// Generation of object number when its cross-reference entry is in use,
// else 0.
int32_t generation_in_use(ParsedDocument* document, int32_t number) {
  long long offset = 0;
  int generation = 0, type = 0;
  if (document->entry(number, &offset, &generation, &type) && type == ParsedDocument::kEntryInUse)
    return generation;
  return 0;
}

}  // namespace

int rewrite_page_object(PdwContext* writer, ParsedDocument* document, int page, int parent) {
  const int base = pdw_object_base(writer);
  const int number = page + base;
  if (!document || number <= 0) return 0;
  int generation = generation_in_use(document, number);
  Object object = document->fetch(number, generation);
  if (object.isNull()) {
    // The catalog may know the page under another generation.
    for (int i = 1; i <= document->page_count(); ++i) {
      int n = 0, g = 0;
      if (document->page_ref(i, &n, &g) && n == number && g != generation) {
        generation = g;
        object = document->fetch(number, generation);
        break;
      }
    }
  }
  if (!object.isDict()) return 0;

  ObjectText text(writer);
  if (!text.ok()) return 0;
  pdw_set_current_object(writer, number, generation);
  char parent_text[32];
  snprintf(parent_text, sizeof(parent_text), "%d 0 R", parent + base);
  std::vector<EntryReplacement> replacements = {{"Parent", parent_text}};
  // The new leaf has no entries to inherit: the page keeps what it had from
  // its ancestors under its own keys.
  Object inherited[kInheritedPageKeyCount];
  find_inherited_page_values(document, object, inherited);
  std::unique_ptr<ObjectText> values[kInheritedPageKeyCount];
  for (int k = 0; k < kInheritedPageKeyCount; ++k) {
    if (inherited[k].isNone() || inherited[k].isNull()) continue;
    values[k].reset(new ObjectText(writer));
    ObjectText& value = *values[k];
    if (!value.ok() ||
        !serialize_object(document, writer, nullptr, &inherited[k], &value, kSerializeAsIs, 0))
      return 0;
    value.trim_trailing_blanks();
    replacements.push_back({kInheritedPageKeys[k], value.data()});
  }
  int ok = text.appendf("%d %d obj ", number, generation) &&
           serialize_dictionary_replacing(document, writer, nullptr, &object, &text, 0,
                                          replacements.data(),
                                          static_cast<int>(replacements.size()), 1) &&
           text.append("endobj ");
  if (ok) ok = pdw_write_old_object(writer, number, generation, text.data(), text.length());
  return ok;
}

namespace {

// The callbacks of the writer over a PageTreeSource: memory that cannot be
// had in one (std::bad_alloc) never goes through the writer's code, and
// fails the update.
int32_t entry_generation(void* user, int32_t number) {
  PageTreeSource* source = static_cast<PageTreeSource*>(user);
  try {
    return generation_in_use(source->document, number);
  } catch (const std::bad_alloc&) {
    source->failed = true;
    return 0;
  }
}

int write_page_again(PdwContext* writer, void* user, int32_t number, int32_t parent) {
  PageTreeSource* source = static_cast<PageTreeSource*>(user);
  const int base = pdw_object_base(writer);
  int written = 0;
  try {
    written = rewrite_page_object(writer, source->document, number - base, parent - base);
  } catch (const std::bad_alloc&) {
  }
  if (!written) source->failed = true;
  return written;
}

}  // namespace

PdwParsedPages existing_pages(PageTreeSource* source) {
  PdwParsedPages pages = {};
  pages.user = source;
  pages.generation_of = entry_generation;
  pages.write_page_again = write_page_again;
  return pages;
}
