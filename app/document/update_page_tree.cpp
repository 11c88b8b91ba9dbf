#include "app/document/update_page_tree.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Catalog.h>

#include "app/copy/object_text.h"
#include "app/copy/serialize_object.h"
#include "app/reading/page_inheritance.h"
#include "app/reading/parsed_document.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

int page_generation(PdwContext* writer, ParsedDocument* document, int page) {
  if (page > 0 || !document) return 0;
  int number = page + pdw_object_base(writer);
  long long offset = 0;
  int generation = 0, type = 0;
  if (document->entry(number, &offset, &generation, &type) && type == ParsedDocument::kEntryInUse)
    return generation;
  return 0;
}

void write_pages_node(PdwContext* writer, ParsedDocument* document, int number, int parent,
                      const int* kids, int kid_count, int page_count, int leaf) {
  const int base = pdw_object_base(writer);
  if (!pdw_begin_object(writer, number)) return;
  pdw_write_string(writer, " <<");
  if (parent != -1) pdw_printf(writer, "/Parent %d 0 R ", parent);
  pdw_write_string(writer, "/Type /Pages /Kids[");
  for (int i = 0; i < kid_count; ++i)
    pdw_printf(writer, "%d %d R ", kids[i] + base, page_generation(writer, document, kids[i]));
  pdw_write_string(writer, "]");
  pdw_printf(writer, "/Count %d ", page_count);
  pdw_write_string(writer, ">> endobj ");
  if (!leaf) return;
  // Every kid must name this leaf as its parent: existing pages are
  // written again, new pages are written from their kept text.
  for (int i = 0; i < kid_count; ++i) {
    if (kids[i] <= 0)
      rewrite_page_object(writer, document, kids[i], number);
    else
      replace_parent_reference(writer, kids[i], number);
  }
}

int write_page_tree(PdwContext* writer, ParsedDocument* document, int parent,
                    const int* leaf_numbers, const int* pages, int count) {
  if (count <= 10) {
    write_pages_node(writer, document, leaf_numbers[0], parent, pages, count, count, 1);
    return leaf_numbers[0];
  }
  int number = pdw_new_object_number(writer);
  if (!number) return 0;
  long long group = 10;
  while (group * 10 < count) group *= 10;
  int kids[10];
  int kid_count = 0;
  for (long long done = 0; done < count && kid_count < 10; done += group) {
    int size = (int)(count - done < group ? count - done : group);
    kids[kid_count++] = write_page_tree(writer, document, number + pdw_object_base(writer),
                                        leaf_numbers + done / 10, pages + done, size);
  }
  write_pages_node(writer, document, number, parent, kids, kid_count, count, 0);
  return number;
}

int rewrite_page_object(PdwContext* writer, ParsedDocument* document, int page, int parent) {
  const int base = pdw_object_base(writer);
  const int number = page + base;
  if (!document || number <= 0) return 0;
  // An edited page was written already, pointing at its new leaf.
  if (pdw_object_changed(writer, number)) return 1;
  int generation = page_generation(writer, document, page);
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
  if (ok) {
    int64_t offset = pdw_output_offset(writer);
    pdw_write_bytes(writer, text.data(), text.length());
    pdw_set_old_object_entry(writer, number, offset, generation, PDW_OLD_ENTRY_REWRITE);
  }
  return ok;
}

int replace_parent_reference(PdwContext* writer, int page, int parent) {
  const int base = pdw_object_base(writer);
  const int number = page + base;
  size_t kept_length = 0;
  const char* kept = pdw_kept_object_text(writer, number, &kept_length);
  if (!kept) return 1;
  // The page writer leaves the field after "/Parent " for this number.
  std::string text(kept, kept_length);
  size_t key = text.find("/Parent");
  if (key != std::string::npos) {
    size_t field = key + 7;
    while (field < text.size() && text[field] == ' ') ++field;
    size_t end = field;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    text.replace(field, end - field, std::to_string(parent + base));
  }
  pdw_mark_object_offset(writer, page);
  int64_t offset = pdw_output_offset(writer);
  pdw_write_bytes(writer, text.data(), text.size());
  pdw_set_old_object_entry(writer, number, offset, 0, PDW_OLD_ENTRY_RECORD);
  return 1;
}
