// Object copier: puts the objects of a page (or of the catalog) of a parsed
// source document into the output through the source's number map, and
// writes the queued texts in one pass. The walk, template texts, kept object
// texts and the catalog template are in copy_walk.cpp, template_text.cpp,
// shared_object_texts.cpp and catalog_template.cpp (copier_internal.h).
#include "app/copy/object_copier.h"

#include "app/copy/copier_internal.h"
#include "app/copy/object_text.h"
#include "app/reading/page_inheritance.h"
#include "app/reading/parsed_document.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <Dict.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using copier_internal::build_object_text;
using copier_internal::catalog_template;
using copier_internal::CatalogTemplate;
using copier_internal::CopyWalk;
using copier_internal::drain;
using copier_internal::link_node;
using copier_internal::make_node;
using copier_internal::queue_catalog_template;
using copier_internal::record_object_offset;
using copier_internal::scan_catalog;
using copier_internal::TemplateRun;
using copier_internal::write_template_run;

namespace {

int map_noting_misses(void* context, int number, int generation) {
  CopierNumbering* numbering = static_cast<CopierNumbering*>(context);
  return map_reference(numbering->writer, number, generation, &numbering->missed);
}

}  // namespace

void copier_internal::record_object_offset(PdwContext* writer, int32_t local, int32_t generation) {
  if (local <= 0 || local > pdw_object_count(writer)) return;
  pdw_mark_object_offset(writer, local);
  pdw_set_object_generation(writer, local, generation);
}

int register_source_document(PdwContext* writer, const char* file_name, int force_new) {
  if (!writer) return 0;
  return pdw_register_source(writer, file_name ? file_name : "", force_new);
}

Ref map_object_number(PdwContext* writer, int number, int generation, int* was_mapped) {
  if (was_mapped) *was_mapped = 0;
  if (!writer) return Ref{0, generation};
  if (!pdw_source_selected(writer)) {
    // Copying from a source that nobody registered: give it an entry.
    pdw_use_source(writer, "", 1);
  }
  int mapped = 0;
  int out = pdw_map_source_object(writer, number, &mapped);
  if (was_mapped) *was_mapped = mapped;
  // A new number keeps the source's generation, under which references
  // to it are written even when the object itself is never copied.
  if (out > 0 && !mapped) pdw_set_object_generation(writer, out, generation);
  return Ref{out, generation};
}

int map_reference(PdwContext* writer, int number, int generation, bool* missed) {
  const int mapped = map_object_number(writer, number, generation, nullptr).num;
  if (mapped <= 0 && number >= 0) *missed = true;
  return mapped;
}

ObjectRenumbering copier_renumbering(CopierNumbering* numbering) {
  return ObjectRenumbering{map_noting_misses, numbering};
}

int copy_page_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                      CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return 0;
  CopyWalk walk(document, writer, number);
  walk.mark_seen(number);
  Object page = walk.doc()->fetch(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (out.num <= 0) return 0;
  if (!page.isDict()) {
    // Not a page dictionary: copied as a plain object (no page joins).
    if (page.isNone() || page.isError()) page.setToNull();
    if (pdw_object_written(writer, out.num)) return 1;
    walk.scan(page, -1);
    int queued = drain(walk, writer, tail);
    ObjectText text(writer);
    build_object_text(walk, writer, page, out, false, false, nullptr, text);
    return link_node(tail, make_node(COPY_NODE_OBJECT, text)) && queued;
  }
  // The same page copied again from the same source entry becomes a page
  // object of its own; it shares every other object with the first copy.
  if (pdw_object_written(writer, out.num)) out.num = pdw_new_object_number(writer);
  if (out.num <= 0) return 0;

  Dict* d = page.getDict();
  Object inherited[kInheritedPageKeyCount];
  find_inherited_page_values(document, page, inherited);

  for (int i = 0; i < d->getLength(); ++i) {
    const char* key = d->getKey(i);
    const Object& value = d->getValNF(i);
    if (strcmp(key, "Parent") == 0 || strcmp(key, "Kids") == 0) continue;
    if (strcmp(key, "B") == 0 && !pdw_copy_option(writer, COPY_OPTION_BEADS)) continue;
    if (strcmp(key, "Annots") == 0) {
      int forms = pdw_copy_option(writer, COPY_OPTION_FORMS);
      int others = pdw_copy_option(writer, COPY_OPTION_ANNOTATIONS);
      if (!forms && !others) continue;
      int filter = forms && others ? 0 : (others ? 1 : 2);
      if (value.isRef())
        walk.follow(value.getRefNum(), value.getRefGen(), filter);
      else
        walk.scan(value, filter);
      continue;
    }
    walk.scan(value, -1);
  }
  for (const Object& v : inherited)
    if (!v.isNone() && !v.isNull()) walk.scan(v, -1);
  int queued = drain(walk, writer, tail);

  ObjectText text(writer);
  build_object_text(walk, writer, page, out, true, false, inherited, text);
  return link_node(tail, make_node(COPY_NODE_PAGE, text)) && queued;
}

int copy_catalog_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                         CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return 0;
  if (std::shared_ptr<const CatalogTemplate> made =
          catalog_template(document, writer, number, generation))
    return queue_catalog_template(made, writer, tail);
  CopyWalk walk(document, writer, 0);
  walk.mark_seen(number);
  Object catalog = document->fetch_kept(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (catalog.isNone() || catalog.isError()) catalog.setToNull();
  std::vector<EntryReplacement> omitted;
  scan_catalog(walk, writer, catalog, &omitted);
  int queued = drain(walk, writer, tail);
  ObjectText text(writer);
  build_object_text(walk, writer, catalog, out, false, catalog.isDict(), nullptr, text, &omitted);
  // Not linked: the caller takes the catalog's text. Without a text the
  // caller must not take the last queued node for the catalog's.
  *tail = make_node(COPY_NODE_OBJECT, text);
  return *tail && queued;
}

int copy_record_length(const CopyQueueNode* node) {
  if (!node || !node->item || node->kind == COPY_NODE_RUN) return 0;
  int n;
  memcpy(&n, node->item, sizeof n);
  return n;
}

const char* copy_record_text(const CopyQueueNode* node) {
  if (!node || !node->item || node->kind == COPY_NODE_RUN) return "";
  return static_cast<const char*>(node->item) + sizeof(int);
}

int flush_copied_objects(PdwContext* writer, CopyQueueNode* head) {
  if (!writer || !head) return 0;
  int joined = 1;
  long base = pdw_object_base(writer);
  for (CopyQueueNode* node = head->next; node; node = node->next) {
    if (node->kind == COPY_NODE_RUN) {
      if (node->item) write_template_run(writer, *static_cast<const TemplateRun*>(node->item));
      continue;
    }
    const char* text = copy_record_text(node);
    int length = copy_record_length(node);
    char* end = nullptr;
    long number = strtol(text, &end, 10) - base;
    long generation = end ? strtol(end, nullptr, 10) : 0;
    record_object_offset(writer, static_cast<int>(number), static_cast<int>(generation));
    if (node->kind != COPY_NODE_PAGE) {
      pdw_write_bytes(writer, text, length);
      continue;
    }
    // The page joins the page table and its leaf.
    int parent =
        pdw_append_page(writer, static_cast<int>(number)) ? pdw_next_page_parent(writer) : 0;
    if (parent <= 0) joined = 0;
    // The page text starts "n g obj << /Parent 0 0 R ": write the leaf's
    // number in place of the placeholder.
    static const char placeholder[] = "/Parent 0 0 R ";
    const char* at = strstr(text, placeholder);
    if (!at) {
      pdw_write_bytes(writer, text, length);
      continue;
    }
    char ref[48];
    int n = snprintf(ref, sizeof ref, "/Parent %ld 0 R ", static_cast<long>(parent) + base);
    pdw_write_bytes(writer, text, static_cast<int>(at - text));
    pdw_write_bytes(writer, ref, n);
    const char* rest = at + sizeof placeholder - 1;
    pdw_write_bytes(writer, rest, length - static_cast<int>(rest - text));
  }
  pdw_output_flush(writer);
  return joined;
}

void free_copy_queue(PdwContext* writer, CopyQueueNode* head) {
  (void)writer;
  if (!head) return;
  CopyQueueNode* node = head->next;
  while (node) {
    CopyQueueNode* next = node->next;
    if (node->kind == COPY_NODE_RUN)
      delete static_cast<TemplateRun*>(node->item);
    else
      free(node->item);
    delete node;
    node = next;
  }
  if (head->kind != COPY_NODE_HEAD) free(head->item);
  delete head;
}

void write_unreached_objects(PdwContext* writer) {
  pdw_write_unreached_objects(writer);
}
