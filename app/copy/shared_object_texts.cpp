// Object texts kept with a source: an object that several copied pages
// carry gets a template text on its second copy, which later copies take.
#include "app/copy/copier_internal.h"

#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"

#include <XRef.h>

#include <utility>

namespace copier_internal {

namespace {

// Bytes of object texts kept per source.
const size_t kObjectTextBudget = static_cast<size_t>(32) << 20;

// The kept text of the waiting object p, made on its second copy; null when
// p is to be copied the ordinary way (its first copy, a text beyond the
// budget, a text that could not be made).
const TemplateText* shared_object_text(CopyWalk& walk, PdwContext* writer, ObjectTexts& kept,
                                       const Pending& p) {
  size_t slot = static_cast<size_t>(p.number);
  if (slot >= kept.state.size()) {
    int entries = walk.xref()->getNumObjects();
    if (entries > 0 && slot < static_cast<size_t>(entries))
      kept.state.resize(static_cast<size_t>(entries), ObjectTexts::kUnseen);
    if (slot >= kept.state.size()) return nullptr;
  }
  unsigned char& state = kept.state[slot];
  switch (state) {
    case ObjectTexts::kUnseen:
      state = ObjectTexts::kCopiedOnce;
      return nullptr;
    case ObjectTexts::kKept: {
      auto found = kept.texts.find(p.number);
      if (found == kept.texts.end() || found->second.generation != p.generation) return nullptr;
      return &found->second;
    }
    case ObjectTexts::kCopiedOnce:
      break;
    default:
      return nullptr;
  }
  state = ObjectTexts::kNotKept;
  Object object = walk.doc()->fetch(p.number, p.generation);
  if (object.isNone() || object.isError()) object.setToNull();
  TemplateText text;
  text.number = p.number;
  text.generation = p.generation;
  if (!make_template_text(walk, writer, object, false, nullptr, &text)) return nullptr;
  size_t size =
      sizeof(TemplateText) + text.body.size() + text.references.size() * sizeof(TemplateReference);
  if (size > kObjectTextBudget - kept.bytes) return nullptr;
  kept.bytes += size;
  state = ObjectTexts::kKept;
  TemplateText& held = kept.texts[p.number];
  held = std::move(text);
  return &held;
}

}  // namespace

KeptCopyWork& kept_work(ParsedDocument* document) {
  std::shared_ptr<void>& kept = document->kept_copy_work();
  if (!kept) kept = std::make_shared<KeptCopyWork>();
  return *static_cast<KeptCopyWork*>(kept.get());
}

int drain(CopyWalk& walk, PdwContext* writer, CopyQueueNode** tail) {
  ObjectTexts* kept = templates_serve(writer) ? &kept_work(walk.doc()).objects : nullptr;
  int queued = 1;
  Pending p;
  while (walk.next(&p)) {
    Ref out = map_object_number(writer, p.number, p.generation, nullptr);
    if (out.num <= 0) {
      queued = 0;
      continue;
    }
    // A kept text follows and numbers its references as the walk and the
    // serializer would: in the order of the text. An /Annots array that is
    // filtered is walked the ordinary way.
    if (kept && p.annots_filter <= 0) {
      if (const TemplateText* text = shared_object_text(walk, writer, *kept, p)) {
        for (const TemplateReference& r : text->references) walk.follow(r.number, r.generation, -1);
        if (!link_node(tail, template_node(writer, *text, out))) queued = 0;
        continue;
      }
    }
    Object object = walk.doc()->fetch(p.number, p.generation);
    if (object.isArray() && p.annots_filter >= 0) {
      walk.scan(object, p.annots_filter);
    } else {
      walk.scan(object, -1);
    }
    ObjectText text(writer);
    if (object.isNone() || object.isError()) object.setToNull();
    build_object_text(walk, writer, object, out, false, false, nullptr, text);
    if (!link_node(tail, make_node(object.isStream() ? COPY_NODE_STREAM : COPY_NODE_OBJECT, text)))
      queued = 0;
  }
  return queued;
}

}  // namespace copier_internal
