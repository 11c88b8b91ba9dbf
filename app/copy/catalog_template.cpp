// The catalog template of a source: the objects that the catalog needs,
// walked and turned into template texts once, then queued into every output
// that copies the catalog (each part of a split) with that output's numbers.
#include "app/copy/copier_internal.h"

#include "app/reading/parsed_document.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace copier_internal {

// A source's catalog with the objects it needs, as template texts made
// under one set of copy options.
struct CatalogTemplate {
  int number = 0;
  int generation = 0;
  int32_t options[PDW_COPY_OPTION_COUNT + 1] = {};  // the copy options it was made with
  bool usable = false;
  std::vector<TemplateText> objects;  // in queue order
  TemplateText catalog;
};

namespace {

// Where the source file stores an object: (its object stream's number, its
// index there) for an object in a stream, (0, its offset) otherwise.
typedef std::pair<long long, long long> StoragePlace;

StoragePlace storage_place(ParsedDocument* document, int number) {
  long long offset = 0;
  int index = 0, type = 0;
  if (!document->entry(number, &offset, &index, &type)) return {0, 0};
  if (type == ParsedDocument::kEntryCompressed) return {offset, index};
  return {0, offset};
}

// Walks the catalog `number` of the source and makes its template; the
// template is usable when every text was made.
void make_catalog_template(ParsedDocument* document, PdwContext* writer, int number, int generation,
                           CatalogTemplate* made) {
  made->number = number;
  made->generation = generation;
  for (int i = 0; i <= PDW_COPY_OPTION_COUNT; ++i) made->options[i] = pdw_copy_option(writer, i);
  CopyWalk walk(document, writer, 0, true);
  walk.mark_seen(number);
  Object catalog = document->fetch_kept(number, generation);
  if (catalog.isNone() || catalog.isError()) catalog.setToNull();
  std::vector<EntryReplacement> omitted;
  scan_catalog(walk, writer, catalog, &omitted);
  // The objects waiting are fetched a wave at a time in the order in which
  // the file stores them, so that an object stream is unpacked once for
  // all its objects of a wave rather than once for each.
  std::vector<Pending> wave;
  while (walk.take_all(&wave)) {
    std::vector<std::pair<StoragePlace, size_t>> order;
    order.reserve(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
      order.push_back({storage_place(document, wave[i].number), i});
    std::sort(order.begin(), order.end());
    for (const auto& entry : order) {
      const Pending& p = wave[entry.second];
      Object object = walk.doc()->fetch(p.number, p.generation);
      walk.scan(object, -1);
      if (object.isNone() || object.isError()) object.setToNull();
      TemplateText text;
      text.number = p.number;
      text.generation = p.generation;
      if (!make_template_text(walk, writer, object, false, nullptr, &text)) return;
      made->objects.push_back(std::move(text));
    }
  }
  made->catalog.number = number;
  made->catalog.generation = generation;
  if (!make_template_text(walk, writer, catalog, catalog.isDict(), &omitted, &made->catalog))
    return;
  made->usable = true;
}

}  // namespace

std::shared_ptr<const CatalogTemplate> catalog_template(ParsedDocument* document,
                                                        PdwContext* writer, int number,
                                                        int generation) {
  if (!templates_serve(writer)) return nullptr;
  KeptCopyWork& work = kept_work(document);
  const CatalogTemplate* held = work.catalog.get();
  bool fits = held && held->number == number && held->generation == generation;
  for (int i = 0; fits && i <= PDW_COPY_OPTION_COUNT; ++i)
    fits = held->options[i] == pdw_copy_option(writer, i);
  if (!fits) {
    std::shared_ptr<CatalogTemplate> made = std::make_shared<CatalogTemplate>();
    make_catalog_template(document, writer, number, generation, made.get());
    work.catalog = made;
  }
  if (!work.catalog->usable) return nullptr;
  return work.catalog;
}

int queue_catalog_template(const std::shared_ptr<const CatalogTemplate>& made, PdwContext* writer,
                           CopyQueueNode** tail) {
  std::unique_ptr<TemplateRun> run(new TemplateRun());
  run->made = made;
  int numbered = 1;
  for (size_t i = 0; i < made->objects.size(); ++i) {
    const TemplateText& object = made->objects[i];
    Ref out = map_object_number(writer, object.number, object.generation, nullptr);
    if (out.num <= 0) {
      numbered = 0;
      continue;
    }
    if (pdw_object_written(writer, out.num)) continue;
    run->numbers.push_back(static_cast<int32_t>(i));
    run->numbers.push_back(out.num);
    bool missed = false;
    for (const TemplateReference& r : object.references)
      run->numbers.push_back(map_reference(writer, r.number, r.generation, &missed));
    if (missed) numbered = 0;
  }
  if (!run->numbers.empty()) {
    CopyQueueNode* node = new CopyQueueNode();
    node->kind = COPY_NODE_RUN;
    node->item = run.release();
    link_node(tail, node);
  }
  Ref out = map_object_number(writer, made->catalog.number, made->catalog.generation, nullptr);
  *tail = template_node(writer, made->catalog, out);
  return *tail && numbered;
}

void write_template_run(PdwContext* writer, const TemplateRun& run) {
  std::vector<char> block;
  long base = pdw_object_base(writer);
  const int32_t* n = run.numbers.data();
  const int32_t* end = n + run.numbers.size();
  while (end - n >= 2) {
    const TemplateText& object = run.made->objects[static_cast<size_t>(n[0])];
    int32_t number = n[1];
    n += 2;
    if (static_cast<size_t>(end - n) < object.references.size()) break;
    size_t room = template_room(object);
    if (block.size() < room) block.resize(room);
    char* stop = put_template_text(block.data(), object, number, object.generation, n, base);
    n += object.references.size();
    record_object_offset(writer, number, object.generation);
    pdw_write_bytes(writer, block.data(), static_cast<size_t>(stop - block.data()));
  }
}

}  // namespace copier_internal
