// Template texts of copied objects: made once per source with every
// reference noted, then written into each output with that output's numbers.
#include "app/copy/copier_internal.h"

#include "app/copy/object_text.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace copier_internal {

namespace {

// The renumbering of a template text: notes where each reference is
// written, and has it written as "1 g R ".
struct ReferenceRecorder {
  const ObjectText* text;
  std::vector<TemplateReference>* references;
};

int record_reference(void* context, int number, int generation) {
  ReferenceRecorder* recorder = static_cast<ReferenceRecorder*>(context);
  recorder->references->push_back({recorder->text->length(), 0, number, generation});
  return 1;
}

// Writes "n g " and the word ("obj " or "R ") at out; gives the end.
char* put_object_ref(char* out, long number, long generation, const char* word) {
  out = pdw_format_integer(out, number, 0, ' ', 10);
  *out++ = ' ';
  if (generation == 0)
    *out++ = '0';  // nearly every object's
  else
    out = pdw_format_integer(out, generation, 0, ' ', 10);
  *out++ = ' ';
  size_t n = strlen(word);
  memcpy(out, word, n);
  return out + n;
}

}  // namespace

bool make_template_text(CopyWalk& walk, PdwContext* writer, Object& object, bool is_catalog,
                        const std::vector<EntryReplacement>* omitted, TemplateText* out) {
  ObjectText text(writer);
  ReferenceRecorder recorder{&text, &out->references};
  append_object_body(walk, writer, ObjectRenumbering{record_reference, &recorder}, object, false,
                     is_catalog, nullptr, text, omitted);
  if (!text.ok()) return false;
  out->body.assign(text.data(), text.length());
  size_t previous_end = 0;
  for (TemplateReference& r : out->references) {
    std::string expected = "1 " + std::to_string(r.generation) + " R ";
    if (r.at < previous_end || r.at > out->body.size() ||
        out->body.compare(r.at, expected.size(), expected) != 0)
      return false;
    r.end = r.at + expected.size();
    previous_end = r.end;
  }
  out->kind = object.isStream() ? COPY_NODE_STREAM : COPY_NODE_OBJECT;
  return true;
}

bool templates_serve(const PdwContext* writer) {
  return !pdw_cipher_enabled(writer) && pdw_object_base(writer) == 0;
}

size_t template_room(const TemplateText& object) {
  const size_t per_reference = 2 * PDW_FORMAT_INTEGER_MAX + 8;
  return object.body.size() + per_reference * (object.references.size() + 1);
}

char* put_template_text(char* out, const TemplateText& object, long number, long generation,
                        const int32_t* mapped, long base) {
  out = put_object_ref(out, number + base, generation, "obj ");
  const char* body = object.body.data();
  size_t from = 0;
  for (size_t k = 0; k < object.references.size(); ++k) {
    const TemplateReference& r = object.references[k];
    memcpy(out, body + from, r.at - from);
    out += r.at - from;
    if (mapped[k] <= 0) {
      memcpy(out, "null ", 5);
      out += 5;
    } else {
      out = put_object_ref(out, mapped[k] + base, r.generation, "R ");
    }
    from = r.end;
  }
  memcpy(out, body + from, object.body.size() - from);
  return out + (object.body.size() - from);
}

CopyQueueNode* template_node(PdwContext* writer, const TemplateText& object, Ref out) {
  size_t room = template_room(object);
  if (room > static_cast<size_t>(INT_MAX) || out.num <= 0) return nullptr;
  std::vector<int32_t> mapped;
  mapped.reserve(object.references.size());
  // An object without a number (memory ran out) leaves the node unmade.
  bool missed = false;
  for (const TemplateReference& r : object.references) {
    mapped.push_back(map_reference(writer, r.number, r.generation, &missed));
    if (missed) return nullptr;
  }
  // The node first: a record never waits for a node that cannot be had.
  std::unique_ptr<CopyQueueNode> node(new CopyQueueNode());
  char* record = static_cast<char*>(malloc(sizeof(int) + room + 1));
  if (!record) return nullptr;
  char* start = record + sizeof(int);
  char* end =
      put_template_text(start, object, out.num, out.gen, mapped.data(), pdw_object_base(writer));
  *end = '\0';
  int n = static_cast<int>(end - start);
  memcpy(record, &n, sizeof(int));
  node->kind = object.kind;
  node->item = record;
  return node.release();
}

}  // namespace copier_internal
