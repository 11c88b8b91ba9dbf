// Object copier: walks the object graph of a page (or of the catalog) of a
// parsed source document, gives every object met a number in the output
// through the source's number map, turns each object into PDF text and
// queues it; the queue is then written to the output in one pass.
//
// The walk keeps its own stack and a set of the objects queued in this pass,
// so deep or cyclic graphs neither overflow the call stack nor loop; an
// object already written to the output from the same source is never
// written again.
#include "app/copy/object_copier.h"

#include "app/copy/object_string_cipher.h"
#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"
#include "app/copy/serialize_object.h"

#include "writer/pdw.h"

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <climits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The output document.

int32_t object_base(const PdwContext* writer) {
  return writer->existing.base;
}

int map_for_serializer(void* context, int number, int generation) {
  return map_object_number(static_cast<PdwContext*>(context), number, generation, nullptr).num;
}

bool output_encrypted(const PdwContext* writer) {
  return writer->encryption.kind != 0;
}

bool object_written(const PdwContext* writer, int32_t local) {
  return local > 0 && local <= writer->objects.count && writer->objects.offsets[local] >= 0;
}

int copy_option(const PdwContext* writer, int index) {
  return writer->doc_layer.sources.copy_options[index] != 0;
}

// The object whose strings and stream data are being produced: encryption
// keys are made for it.
void set_current_object(PdwContext* writer, int32_t local, int32_t generation) {
  PdwOutput* out = writer->out.output;
  if (!out) return;
  out->object_number = local + object_base(writer);
  out->generation = generation;
}

// Records where a copied object starts in the output.
void record_object_offset(PdwContext* writer, int32_t local, int32_t generation) {
  if (local <= 0 || local > writer->objects.count) return;
  pdw_mark_object_offset(writer, local);
  writer->objects.generations[local] = generation;
}

// Counts a copied page into the page table and its leaf; the leaf's number.
int32_t add_copied_page(PdwContext* writer, int32_t local) {
  PdwPageTable* pages = &writer->pages;
  if (!pages->numbers) return 0;
  if (pages->count + 1 >= pages->capacity && !pdw_grow_page_table(writer)) return 0;
  pages->count++;
  if (pages->numbers[pages->count] == -1) pages->numbers[pages->count] = local;
  return pdw_next_page_parent(writer);
}

// ---------------------------------------------------------------------------
// Object texts and their records.

// An object text buffer (object_text.h) released when it goes out of scope.
struct TextBuffer {
  char* text = nullptr;
  int capacity = 0;
  int length = 0;
  bool ok = true;

  TextBuffer() { ok = new_text_buffer(kTextStartBlock, &text, &capacity, &length) == 1; }
  ~TextBuffer() { free_text_buffer(&text, &capacity, &length); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void append(const char* bytes, size_t n) {
    if (ok && !append_text(&text, &capacity, &length, bytes, static_cast<long>(n))) ok = false;
  }
  void append(const char* s) { append(s, strlen(s)); }
  void append_number(long long n) {
    char field[32];
    int k = snprintf(field, sizeof field, "%lld ", n);
    append(field, static_cast<size_t>(k));
  }
};

// A text record: a 4-byte int length, the bytes, a NUL.
char* make_record(const TextBuffer& text) {
  if (!text.ok || !text.text) return nullptr;
  int n = text.length;
  char* record = static_cast<char*>(malloc(sizeof(int) + static_cast<size_t>(n) + 1));
  if (!record) return nullptr;
  memcpy(record, &n, sizeof(int));
  memcpy(record + sizeof(int), text.text, static_cast<size_t>(n));
  record[sizeof(int) + n] = '\0';
  return record;
}

CopyQueueNode* make_node(int kind, const TextBuffer& text) {
  char* record = make_record(text);
  if (!record) return nullptr;
  CopyQueueNode* node = new CopyQueueNode();
  node->kind = kind;
  node->item = record;
  return node;
}

// ---------------------------------------------------------------------------
// The walk.

// Keys that a copied page takes from its page-tree ancestors when it has
// none of its own.
const char* const kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

struct Pending {
  int number;
  int generation;
  int annots_filter;  // -1: an ordinary object; 0..2: the page's /Annots array
};

class CopyWalk {
 public:
  CopyWalk(ParsedDocument* document, PdwContext* writer, int page_number)
      : doc_(document), xref_(document->xref()), writer_(writer), page_(page_number) {
    // An encrypted file may keep its metadata streams in the clear.
    if (xref_->isEncrypted()) {
      Object encrypt = xref_->getTrailerDict()->dictLookup("Encrypt");
      if (encrypt.isDict()) {
        Object flag = encrypt.dictLookup("EncryptMetadata");
        clear_metadata_ = flag.isBool() && !flag.getBool();
      }
    }
  }

  // 1 when the source stored this stream unencrypted although the file is
  // encrypted: its bytes are then copied as they are.
  bool stored_in_clear(Object& stream) const {
    if (!clear_metadata_ || !stream.isStream()) return false;
    return stream.streamGetDict()->lookupNF("Type").isName("Metadata");
  }

  // Queues the references in `value` that are to be followed. The value
  // itself is a direct object (nested direct values are scanned too).
  void scan(const Object& value, int annots_filter) {
    std::vector<const Object*> stack;
    stack.push_back(&value);
    while (!stack.empty()) {
      const Object* v = stack.back();
      stack.pop_back();
      if (v->isRef()) {
        follow(v->getRefNum(), v->getRefGen(), -1);
      } else if (v->isArray()) {
        Array* a = v->getArray();
        for (int i = a->getLength() - 1; i >= 0; --i) {
          const Object& e = a->getNF(i);
          if (annots_filter > 0 && !annotation_passes(e, annots_filter)) continue;
          stack.push_back(&e);
        }
        annots_filter = -1;  // applies to the top array only
      } else if (v->isDict()) {
        Dict* d = v->getDict();
        for (int i = d->getLength() - 1; i >= 0; --i) stack.push_back(&d->getValNF(i));
      } else if (v->isStream()) {
        Dict* d = v->streamGetDict();
        for (int i = d->getLength() - 1; i >= 0; --i) {
          if (strcmp(d->getKey(i), "Length") == 0) continue;  // written directly
          stack.push_back(&d->getValNF(i));
        }
      }
    }
  }

  // Queues the object `number` unless it is another page of the source,
  // is already queued in this pass, or was written before.
  void follow(int number, int generation, int annots_filter) {
    if (number <= 0 || number >= xref_->getNumObjects()) return;
    // Written as null by the serializer: nothing to copy.
    if (generation < 0 || generation > kMaxObjectGeneration) return;
    if (number != page_ && doc_->is_page_object(number)) return;
    if (seen_.count(number)) return;
    seen_.insert(number);
    Ref out = map_object_number(writer_, number, generation, nullptr);
    if (object_written(writer_, out.num)) return;
    pending_.push_back({number, generation, annots_filter});
  }

  bool next(Pending* p) {
    if (pending_.empty()) return false;
    *p = pending_.back();
    pending_.pop_back();
    return true;
  }

  void mark_seen(int number) { seen_.insert(number); }

  // The annotation filter: 1 keeps everything but widgets, 2 only widgets.
  bool annotation_passes(const Object& element, int filter) {
    Object resolved = element.isRef() ? xref_->fetch(element.getRef()) : element.copy();
    bool widget = false;
    if (resolved.isDict()) {
      const Object& subtype = resolved.getDict()->lookupNF("Subtype");
      widget = subtype.isName("Widget");
    }
    return filter == 1 ? !widget : widget;
  }

  XRef* xref() const { return xref_; }
  ParsedDocument* doc() const { return doc_; }

 private:
  ParsedDocument* doc_;
  XRef* xref_;
  PdwContext* writer_;
  int page_;
  std::vector<Pending> pending_;
  std::unordered_set<int> seen_;
  bool clear_metadata_ = false;
};

// The stream's bytes as the file stores them, without decryption.
void read_stored_stream(Object& stream, std::vector<unsigned char>* data) {
  data->clear();
  BaseStream* base = stream.getStream()->getBaseStream();
  if (!base) return;
  base->reset();
  unsigned char block[4096];
  for (;;) {
    int n = base->doGetChars(static_cast<int>(sizeof block), block);
    if (n <= 0) break;
    data->insert(data->end(), block, block + n);
  }
  base->close();
}

// Text of one object: "n g obj " value "endobj ", streams with their data
// as stored and a /Length of the bytes actually written. A page's text
// starts its dictionary with a /Parent placeholder that flush_copied_objects
// fills, and carries the entries inherited from its ancestors; the
// catalog's text leaves /Pages out (the writer adds its own).
void build_object_text(CopyWalk& walk, PdwContext* writer, Object& object, Ref out, bool is_page,
                       bool is_catalog, Object* inherited, TextBuffer& text,
                       const std::vector<EntryReplacement>* omitted = nullptr) {
  ParsedDocument* doc = walk.doc();
  const ObjectRenumbering renumbering = copier_renumbering(writer);
  text.append_number(out.num + object_base(writer));
  text.append_number(out.gen);
  text.append("obj ");
  set_current_object(writer, out.num, out.gen);
  if (object.isStream()) {
    std::vector<unsigned char> data;
    if (walk.stored_in_clear(object))
      read_stored_stream(object, &data);
    else
      doc->read_raw_stream(&object, &data);
    if (output_encrypted(writer)) {
      std::vector<unsigned char> crypted;
      if (encrypt_object_string(writer, data.data(), data.size(), &crypted) == 1)
        data.swap(crypted);
      else
        data.clear();  // never the clear text in an encrypted document
    }
    char length[32];
    snprintf(length, sizeof length, "%zu", data.size());
    EntryReplacement replace = {"Length", length};
    if (text.ok && !serialize_dictionary_replacing(doc, writer, &renumbering, &object, &text.text,
                                                   &text.capacity, &text.length, kSerializeRenumber,
                                                   &replace, 1, 1))
      text.ok = false;
    text.append("stream\r\n");
    if (!data.empty()) text.append(reinterpret_cast<const char*>(data.data()), data.size());
    text.append("\r\nendstream endobj ");
    return;
  }
  if (is_page && object.isDict()) {
    // Inherited values as text, then the dictionary without /Parent.
    std::unique_ptr<TextBuffer> values[4];
    std::vector<EntryReplacement> replace;
    replace.push_back({"Parent", nullptr});
    for (size_t k = 0; k < 4; ++k) {
      if (inherited[k].isNone() || inherited[k].isNull()) continue;
      values[k].reset(new TextBuffer());
      TextBuffer& v = *values[k];
      if (v.ok && !serialize_object(doc, writer, &renumbering, &inherited[k], &v.text, &v.capacity,
                                    &v.length, kSerializeRenumber, 0))
        v.ok = false;
      if (!v.ok) continue;
      while (v.length > 0 && v.text[v.length - 1] == ' ') v.text[--v.length] = '\0';
      replace.push_back({kInheritedKeys[k], v.text});
    }
    TextBuffer dict;
    if (dict.ok && !serialize_dictionary_replacing(
                       doc, writer, &renumbering, &object, &dict.text, &dict.capacity, &dict.length,
                       kSerializeRenumber, replace.data(), static_cast<int>(replace.size()), 1))
      dict.ok = false;
    if (!dict.ok) {
      text.ok = false;
      return;
    }
    text.append("<< /Parent 0 0 R ");
    const char* body = dict.text;
    if (strncmp(body, "<< ", 3) == 0) body += 3;
    text.append(body, strlen(body));
    text.append("endobj ");
    return;
  }
  if (is_catalog && omitted && !omitted->empty() && object.isDict()) {
    if (text.ok && !serialize_dictionary_replacing(
                       doc, writer, &renumbering, &object, &text.text, &text.capacity, &text.length,
                       kSerializeCatalog, omitted->data(), static_cast<int>(omitted->size()), 0))
      text.ok = false;
    text.append("endobj ");
    return;
  }
  int mode = is_catalog ? kSerializeCatalog : kSerializeRenumber;
  if (text.ok && !serialize_object(doc, writer, &renumbering, &object, &text.text, &text.capacity,
                                   &text.length, mode, 0))
    text.ok = false;
  text.append("endobj ");
}

// Looks up the page-tree ancestors of a page for the inheritable entries it
// lacks; a /Parent chain that loops ends the search.
void find_inherited(ParsedDocument* doc, const Object& page, Object* inherited) {
  Dict* pd = page.getDict();
  bool wanted = false;
  for (size_t k = 0; k < 4; ++k) {
    if (pd->hasKey(kInheritedKeys[k]))
      inherited[k].setToNull();
    else
      wanted = true;
  }
  if (!wanted) return;
  std::unordered_set<int> visited;
  Object node = pd->lookupNF("Parent").copy();
  for (int steps = 0; steps < 100000; ++steps) {
    if (!node.isRef()) break;
    if (!visited.insert(node.getRefNum()).second) break;
    Object parent = doc->fetch_kept(node.getRefNum(), node.getRefGen());
    if (!parent.isDict()) break;
    Dict* d = parent.getDict();
    for (size_t k = 0; k < 4; ++k) {
      if (!inherited[k].isNone()) continue;  // found, or the page has its own
      const Object& v = d->lookupNF(kInheritedKeys[k]);
      if (!v.isNull()) inherited[k] = v.copy();
    }
    node = d->lookupNF("Parent").copy();
  }
}

void link_node(CopyQueueNode** tail, CopyQueueNode* node) {
  if (!node) return;
  (*tail)->next = node;
  *tail = node;
}

// Queues the objects waiting in the walk, each once.
void drain(CopyWalk& walk, PdwContext* writer, CopyQueueNode** tail) {
  Pending p;
  while (walk.next(&p)) {
    Object object = walk.xref()->fetch(p.number, p.generation);
    Ref out = map_object_number(writer, p.number, p.generation, nullptr);
    if (object.isArray() && p.annots_filter >= 0) {
      walk.scan(object, p.annots_filter);
    } else {
      walk.scan(object, -1);
    }
    TextBuffer text;
    if (object.isNone() || object.isError()) object.setToNull();
    build_object_text(walk, writer, object, out, false, false, nullptr, text);
    link_node(tail, make_node(object.isStream() ? COPY_NODE_STREAM : COPY_NODE_OBJECT, text));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

int register_source_document(PdwContext* writer, const char* file_name, int force_new) {
  if (!writer) return 0;
  return pdw_register_source(writer, file_name ? file_name : "", force_new);
}

Ref map_object_number(PdwContext* writer, int number, int generation, int* was_mapped) {
  if (was_mapped) *was_mapped = 0;
  if (!writer) return Ref{0, generation};
  PdwSourceTable* sources = &writer->doc_layer.sources;
  if (sources->current < 1 || sources->current > sources->count) {
    // Copying from a source that nobody registered: give it an entry.
    sources->current = pdw_register_source(writer, "", 1);
  }
  int mapped = 0;
  int out = pdw_map_source_object(writer, number, &mapped);
  if (was_mapped) *was_mapped = mapped;
  // A new number keeps the source's generation, under which references
  // to it are written even when the object itself is never copied.
  if (out > 0 && !mapped && out <= writer->objects.count)
    writer->objects.generations[out] = generation;
  return Ref{out, generation};
}

ObjectRenumbering copier_renumbering(PdwContext* writer) {
  return ObjectRenumbering{map_for_serializer, writer};
}

void copy_page_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                       CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return;
  CopyWalk walk(document, writer, number);
  walk.mark_seen(number);
  Object page = walk.xref()->fetch(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (!page.isDict()) {
    // Not a page dictionary: copied as a plain object (no page joins).
    if (page.isNone() || page.isError()) page.setToNull();
    if (!object_written(writer, out.num)) {
      walk.scan(page, -1);
      drain(walk, writer, tail);
      TextBuffer text;
      build_object_text(walk, writer, page, out, false, false, nullptr, text);
      link_node(tail, make_node(COPY_NODE_OBJECT, text));
    }
    return;
  }
  // The same page copied again from the same source entry becomes a page
  // object of its own; it shares every other object with the first copy.
  if (object_written(writer, out.num)) out.num = pdw_new_object_number(writer);

  Dict* d = page.getDict();
  Object inherited[4];
  find_inherited(document, page, inherited);

  for (int i = 0; i < d->getLength(); ++i) {
    const char* key = d->getKey(i);
    const Object& value = d->getValNF(i);
    if (strcmp(key, "Parent") == 0) continue;
    if (strcmp(key, "B") == 0 && !copy_option(writer, COPY_OPTION_BEADS)) continue;
    if (strcmp(key, "Annots") == 0) {
      int forms = copy_option(writer, COPY_OPTION_FORMS);
      int others = copy_option(writer, COPY_OPTION_ANNOTATIONS);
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
  drain(walk, writer, tail);

  TextBuffer text;
  build_object_text(walk, writer, page, out, true, false, inherited, text);
  link_node(tail, make_node(COPY_NODE_PAGE, text));
}

void copy_catalog_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                          CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return;
  CopyWalk walk(document, writer, 0);
  walk.mark_seen(number);
  Object catalog = document->fetch_kept(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (catalog.isNone() || catalog.isError()) catalog.setToNull();
  std::vector<EntryReplacement> omitted;
  if (catalog.isDict()) {
    static const struct {
      const char* key;
      int option;
    } optional[] = {
        {"Outlines", COPY_OPTION_OUTLINES},
        {"Threads", COPY_OPTION_BEADS},
        {"AcroForm", COPY_OPTION_FORMS},
        {"Metadata", COPY_OPTION_METADATA},
        {"ViewerPreferences", COPY_OPTION_VIEWER_PREFERENCES},
        {"StructTreeRoot", COPY_OPTION_STRUCTURE},
    };
    Dict* d = catalog.getDict();
    for (int i = 0; i < d->getLength(); ++i) {
      const char* key = d->getKey(i);
      if (strcmp(key, "Pages") == 0) continue;
      bool skip = false;
      for (const auto& o : optional)
        if (strcmp(key, o.key) == 0 && !copy_option(writer, o.option)) skip = true;
      // An entry that the options leave out is left out of the catalog
      // as well: a form or outline whose parts are missing is no use.
      if (skip)
        omitted.push_back({key, nullptr});
      else
        walk.scan(d->getValNF(i), -1);
    }
  } else {
    walk.scan(catalog, -1);
  }
  drain(walk, writer, tail);
  TextBuffer text;
  build_object_text(walk, writer, catalog, out, false, catalog.isDict(), nullptr, text, &omitted);
  // Not linked: the caller takes the catalog's text. Without a text the
  // caller must not take the last queued node for the catalog's.
  *tail = make_node(COPY_NODE_OBJECT, text);
}

int copy_record_length(const CopyQueueNode* node) {
  if (!node || !node->item) return 0;
  int n;
  memcpy(&n, node->item, sizeof n);
  return n;
}

const char* copy_record_text(const CopyQueueNode* node) {
  if (!node || !node->item) return "";
  return static_cast<const char*>(node->item) + sizeof(int);
}

void flush_copied_objects(PdwContext* writer, CopyQueueNode* head) {
  if (!writer || !head) return;
  long base = object_base(writer);
  for (CopyQueueNode* node = head->next; node; node = node->next) {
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
    int parent = add_copied_page(writer, static_cast<int>(number));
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
}

void free_copy_queue(PdwContext* writer, CopyQueueNode* head) {
  (void)writer;
  if (!head) return;
  CopyQueueNode* node = head->next;
  while (node) {
    CopyQueueNode* next = node->next;
    free(node->item);
    delete node;
    node = next;
  }
  if (head->kind != -1) free(head->item);
  delete head;
}

void write_unreached_objects(PdwContext* writer) {
  if (!writer || !writer->objects.offsets) return;
  // The stored catalog text is written under its own number at the end.
  int32_t catalog = 0;
  if (writer->doc_layer.catalog_text)
    catalog = static_cast<int32_t>(strtol(writer->doc_layer.catalog_text, nullptr, 10)) -
              object_base(writer);
  const PdwSourceTable* sources = &writer->doc_layer.sources;
  for (int32_t i = 1; i <= sources->count; ++i) {
    const PdwSourceDocument* entry = &sources->entries[i];
    for (int32_t n = 0; n < entry->map_capacity; ++n) {
      int32_t local = entry->number_map[n];
      if (local <= 0 || local == catalog || object_written(writer, local)) continue;
      if (local > writer->objects.count) continue;
      char text[64];
      int k = snprintf(text, sizeof text, "%ld %ld obj null endobj ",
                       static_cast<long>(local + object_base(writer)),
                       static_cast<long>(writer->objects.generations[local]));
      pdw_mark_object_offset(writer, local);
      pdw_write_bytes(writer, text, static_cast<size_t>(k));
    }
  }
  pdw_output_flush(writer);
}
