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
#include "app/reading/page_inheritance.h"
#include "app/copy/serialize_object.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The output document.

int map_for_serializer(void* context, int number, int generation) {
  return map_object_number(static_cast<PdwContext*>(context), number, generation, nullptr).num;
}

// Records where a copied object starts in the output.
void record_object_offset(PdwContext* writer, int32_t local, int32_t generation) {
  if (local <= 0 || local > pdw_object_count(writer)) return;
  pdw_mark_object_offset(writer, local);
  pdw_set_object_generation(writer, local, generation);
}

// ---------------------------------------------------------------------------
// Object texts and their records.

// Appends a number and a blank to an object text.
void append_number(ObjectText& text, long long n) {
  char field[32];
  int k = snprintf(field, sizeof field, "%lld ", n);
  text.append(field, static_cast<size_t>(k));
}

// A text record: a 4-byte int length, the bytes, a NUL.
char* make_record(const char* bytes, size_t size) {
  if (!bytes || size > static_cast<size_t>(INT_MAX)) return nullptr;
  int n = static_cast<int>(size);
  char* record = static_cast<char*>(malloc(sizeof(int) + size + 1));
  if (!record) return nullptr;
  memcpy(record, &n, sizeof(int));
  memcpy(record + sizeof(int), bytes, size);
  record[sizeof(int) + size] = '\0';
  return record;
}

CopyQueueNode* make_node(int kind, const char* bytes, size_t size) {
  char* record = make_record(bytes, size);
  if (!record) return nullptr;
  CopyQueueNode* node = new CopyQueueNode();
  node->kind = kind;
  node->item = record;
  return node;
}

CopyQueueNode* make_node(int kind, const ObjectText& text) {
  if (!text.ok()) return nullptr;
  return make_node(kind, text.data(), text.length());
}

// ---------------------------------------------------------------------------
// The walk.

struct Pending {
  int number;
  int generation;
  int annots_filter;  // -1: an ordinary object; 0..2: the page's /Annots array
};

class CopyWalk {
 public:
  // A recording walk takes every object it reaches, whatever the output
  // holds already, and gives out no output numbers: it makes the texts of
  // a catalog template.
  CopyWalk(ParsedDocument* document, PdwContext* writer, int page_number, bool recording = false)
      : doc_(document),
        xref_(document->xref()),
        writer_(writer),
        page_(page_number),
        recording_(recording) {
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
    if (!recording_) {
      Ref out = map_object_number(writer_, number, generation, nullptr);
      if (pdw_object_written(writer_, out.num)) return;
    }
    pending_.push_back({number, generation, annots_filter});
  }

  bool next(Pending* p) {
    if (pending_.empty()) return false;
    *p = pending_.back();
    pending_.pop_back();
    return true;
  }

  // Takes every object waiting; false when none is.
  bool take_all(std::vector<Pending>* taken) {
    taken->clear();
    taken->swap(pending_);
    return !taken->empty();
  }

  void mark_seen(int number) { seen_.insert(number); }

  // The annotation filter: 1 keeps everything but widgets, 2 only widgets.
  bool annotation_passes(const Object& element, int filter) {
    Object resolved =
        element.isRef() ? doc_->fetch(element.getRefNum(), element.getRefGen()) : element.copy();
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
  bool recording_;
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

// Text of one object after its "n g obj ": value "endobj ", streams with
// their data as stored and a /Length of the bytes actually written. A page's
// text starts its dictionary with a /Parent placeholder that
// flush_copied_objects fills, and carries the entries inherited from its
// ancestors; the catalog's text leaves /Pages out (the writer adds its own).
void append_object_body(CopyWalk& walk, PdwContext* writer, const ObjectRenumbering& renumbering,
                        Object& object, bool is_page, bool is_catalog, Object* inherited,
                        ObjectText& text, const std::vector<EntryReplacement>* omitted) {
  ParsedDocument* doc = walk.doc();
  if (object.isStream()) {
    std::vector<unsigned char> data;
    if (walk.stored_in_clear(object))
      read_stored_stream(object, &data);
    else
      doc->read_raw_stream(&object, &data);
    if (pdw_cipher_enabled(writer)) {
      std::vector<unsigned char> crypted;
      if (encrypt_object_string(writer, data.data(), data.size(), &crypted) == 1)
        data.swap(crypted);
      else
        data.clear();  // never the clear text in an encrypted document
    }
    char length[32];
    snprintf(length, sizeof length, "%zu", data.size());
    EntryReplacement replace = {"Length", length};
    if (text.ok() && !serialize_dictionary_replacing(doc, writer, &renumbering, &object, &text,
                                                     kSerializeRenumber, &replace, 1, 1))
      text.fail();
    text.append("stream\r\n");
    if (!data.empty()) text.append(reinterpret_cast<const char*>(data.data()), data.size());
    text.append("\r\nendstream endobj ");
    return;
  }
  if (is_page && object.isDict()) {
    // Inherited values as text, then the dictionary without /Parent.
    std::unique_ptr<ObjectText> values[4];
    std::vector<EntryReplacement> replace;
    replace.push_back({"Parent", nullptr});
    // A page with kids of its own (met in damaged files) would make the
    // output's page tree loop: a copied page never carries them.
    replace.push_back({"Kids", nullptr});
    for (size_t k = 0; k < kInheritedPageKeyCount; ++k) {
      if (inherited[k].isNone() || inherited[k].isNull()) continue;
      values[k].reset(new ObjectText(writer));
      ObjectText& v = *values[k];
      if (v.ok() &&
          !serialize_object(doc, writer, &renumbering, &inherited[k], &v, kSerializeRenumber, 0))
        v.fail();
      if (!v.ok()) continue;
      v.trim_trailing_blanks();
      replace.push_back({kInheritedPageKeys[k], v.data()});
    }
    ObjectText dict(writer);
    if (dict.ok() && !serialize_dictionary_replacing(doc, writer, &renumbering, &object, &dict,
                                                     kSerializeRenumber, replace.data(),
                                                     static_cast<int>(replace.size()), 1))
      dict.fail();
    if (!dict.ok()) {
      text.fail();
      return;
    }
    text.append("<< /Parent 0 0 R ");
    const char* body = dict.data();
    if (strncmp(body, "<< ", 3) == 0) body += 3;
    text.append(body, strlen(body));
    text.append("endobj ");
    return;
  }
  if (is_catalog && omitted && !omitted->empty() && object.isDict()) {
    if (text.ok() && !serialize_dictionary_replacing(doc, writer, &renumbering, &object, &text,
                                                     kSerializeCatalog, omitted->data(),
                                                     static_cast<int>(omitted->size()), 0))
      text.fail();
    text.append("endobj ");
    return;
  }
  int mode = is_catalog ? kSerializeCatalog : kSerializeRenumber;
  if (text.ok() && !serialize_object(doc, writer, &renumbering, &object, &text, mode, 0))
    text.fail();
  text.append("endobj ");
}

// Text of one object under its output number: "n g obj " and its body.
void build_object_text(CopyWalk& walk, PdwContext* writer, Object& object, Ref out, bool is_page,
                       bool is_catalog, Object* inherited, ObjectText& text,
                       const std::vector<EntryReplacement>* omitted = nullptr) {
  append_number(text, out.num + pdw_object_base(writer));
  append_number(text, out.gen);
  text.append("obj ");
  // Encryption keys are made for the object being written.
  pdw_set_current_object(writer, out.num + pdw_object_base(writer), out.gen);
  append_object_body(walk, writer, copier_renumbering(writer), object, is_page, is_catalog,
                     inherited, text, omitted);
}

void link_node(CopyQueueNode** tail, CopyQueueNode* node) {
  if (!node) return;
  (*tail)->next = node;
  *tail = node;
}

// ---------------------------------------------------------------------------
// Template texts.
//
// The text of an object can be made once per source and written into every
// output that copies the object: each reference in it is written as
// "1 g R " and noted, and every output writes its own numbers in their place.
// Templates serve outputs that are not encrypted (strings and streams are
// encrypted per output object) and whose numbers start at 1.

// A reference in a template text: the bytes [at, end) read "1 g R " and
// stand for the output's reference to source object (number, generation).
struct TemplateReference {
  size_t at;
  size_t end;
  int number;
  int generation;
};

struct TemplateText {
  int number = 0;
  int generation = 0;
  int kind = COPY_NODE_OBJECT;
  std::string body;  // what follows "n g obj "
  std::vector<TemplateReference> references;
};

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

// The template text of one object; false when it could not be made or a
// reference is not where it was noted.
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

// 1 when template texts can serve the output.
bool templates_serve(const PdwContext* writer) {
  return !pdw_cipher_enabled(writer) && pdw_object_base(writer) == 0;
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

// Room that put_template_text may take for the object's text: each
// reference takes at most the room of two formatted integers and a word.
size_t template_room(const TemplateText& object) {
  const size_t per_reference = 2 * PDW_FORMAT_INTEGER_MAX + 8;
  return object.body.size() + per_reference * (object.references.size() + 1);
}

// Writes the object's text at out as object `number` with generation
// `generation`; mapped holds the output's local numbers of its references
// (0 or less writes null), base is added to every number. Gives the end.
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

// One template text with this output's numbers, as a queue node; its
// references take their output numbers in the order of the text.
CopyQueueNode* template_node(PdwContext* writer, const TemplateText& object, Ref out) {
  size_t room = template_room(object);
  if (room > static_cast<size_t>(INT_MAX)) return nullptr;
  std::vector<int32_t> mapped;
  mapped.reserve(object.references.size());
  for (const TemplateReference& r : object.references)
    mapped.push_back(map_object_number(writer, r.number, r.generation, nullptr).num);
  char* record = static_cast<char*>(malloc(sizeof(int) + room + 1));
  if (!record) return nullptr;
  char* start = record + sizeof(int);
  char* end =
      put_template_text(start, object, out.num, out.gen, mapped.data(), pdw_object_base(writer));
  *end = '\0';
  int n = static_cast<int>(end - start);
  memcpy(record, &n, sizeof(int));
  CopyQueueNode* node = new CopyQueueNode();
  node->kind = object.kind;
  node->item = record;
  return node;
}

// ---------------------------------------------------------------------------
// Shared object texts.
//
// Objects that several copied pages of a source carry (fonts and their
// programs, images, resources) get a template text on their second copy,
// kept with the source within a memory budget; later copies take it without
// fetching, decrypting or serializing the object again. An object copied
// once (a page's contents) is never kept.

struct ObjectTexts {
  enum : unsigned char { kUnseen = 0, kCopiedOnce = 1, kKept = 2, kNotKept = 3 };
  std::vector<unsigned char> state;  // by source object number
  std::unordered_map<int, TemplateText> texts;
  size_t bytes = 0;  // the texts' size, within kObjectTextBudget
};

// Bytes of object texts kept per source.
const size_t kObjectTextBudget = static_cast<size_t>(32) << 20;

struct CatalogTemplate;

// What the copier keeps with a source until it closes.
struct KeptCopyWork {
  std::shared_ptr<const CatalogTemplate> catalog;
  ObjectTexts objects;
};

KeptCopyWork& kept_work(ParsedDocument* document) {
  std::shared_ptr<void>& kept = document->kept_copy_work();
  if (!kept) kept = std::make_shared<KeptCopyWork>();
  return *static_cast<KeptCopyWork*>(kept.get());
}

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

// Queues the objects waiting in the walk, each once.
void drain(CopyWalk& walk, PdwContext* writer, CopyQueueNode** tail) {
  ObjectTexts* kept = templates_serve(writer) ? &kept_work(walk.doc()).objects : nullptr;
  Pending p;
  while (walk.next(&p)) {
    Ref out = map_object_number(writer, p.number, p.generation, nullptr);
    // A kept text follows and numbers its references as the walk and the
    // serializer would: in the order of the text. An /Annots array that is
    // filtered is walked the ordinary way.
    if (kept && p.annots_filter <= 0) {
      if (const TemplateText* text = shared_object_text(walk, writer, *kept, p)) {
        for (const TemplateReference& r : text->references) walk.follow(r.number, r.generation, -1);
        link_node(tail, template_node(writer, *text, out));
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
    link_node(tail, make_node(object.isStream() ? COPY_NODE_STREAM : COPY_NODE_OBJECT, text));
  }
}

// Queues the catalog's entries that are copied; the entries that the copy
// options leave out are listed in *omitted (left out of the catalog as well:
// a form or outline whose parts are missing is no use).
void scan_catalog(CopyWalk& walk, PdwContext* writer, const Object& catalog,
                  std::vector<EntryReplacement>* omitted) {
  if (!catalog.isDict()) {
    walk.scan(catalog, -1);
    return;
  }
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
      if (strcmp(key, o.key) == 0 && !pdw_copy_option(writer, o.option)) skip = true;
    if (skip)
      omitted->push_back({key, nullptr});
    else
      walk.scan(d->getValNF(i), -1);
  }
}

// ---------------------------------------------------------------------------
// Catalog templates.
//
// Every part of a split copies the same catalog objects (in a manual, a name
// tree of thousands of destinations). They are walked and turned into
// template texts once per source.

struct CatalogTemplate {
  int number = 0;
  int generation = 0;
  int32_t options[PDW_COPY_OPTION_COUNT + 1] = {};  // the copy options it was made with
  bool usable = false;
  std::vector<TemplateText> objects;  // in queue order
  TemplateText catalog;
};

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

// The source's catalog template for this output, made on first use and kept
// with the source; null when templates cannot serve this output or the
// template could not be made.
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

// The catalog template's objects for one output as one queue node (kind
// COPY_NODE_RUN): the objects it writes, under which numbers, and the output
// numbers of their references, taken in the order in which a node of each
// object's own would take them. flush_copied_objects writes the texts.
struct TemplateRun {
  std::shared_ptr<const CatalogTemplate> made;
  // Per object written: its index in made->objects, its output number, then
  // the output numbers of its references.
  std::vector<int32_t> numbers;
};

// Queues the template's objects with this output's numbers, leaving out
// those the output holds already; the catalog's node is left in *tail.
void queue_catalog_template(const std::shared_ptr<const CatalogTemplate>& made, PdwContext* writer,
                            CopyQueueNode** tail) {
  std::unique_ptr<TemplateRun> run(new TemplateRun());
  run->made = made;
  for (size_t i = 0; i < made->objects.size(); ++i) {
    const TemplateText& object = made->objects[i];
    Ref out = map_object_number(writer, object.number, object.generation, nullptr);
    if (pdw_object_written(writer, out.num)) continue;
    run->numbers.push_back(static_cast<int32_t>(i));
    run->numbers.push_back(out.num);
    for (const TemplateReference& r : object.references)
      run->numbers.push_back(map_object_number(writer, r.number, r.generation, nullptr).num);
  }
  if (!run->numbers.empty()) {
    CopyQueueNode* node = new CopyQueueNode();
    node->kind = COPY_NODE_RUN;
    node->item = run.release();
    link_node(tail, node);
  }
  Ref out = map_object_number(writer, made->catalog.number, made->catalog.generation, nullptr);
  *tail = template_node(writer, made->catalog, out);
}

// Writes the objects of a template run, each as one block.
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

}  // namespace

// ---------------------------------------------------------------------------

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

ObjectRenumbering copier_renumbering(PdwContext* writer) {
  return ObjectRenumbering{map_for_serializer, writer};
}

void copy_page_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                       CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return;
  CopyWalk walk(document, writer, number);
  walk.mark_seen(number);
  Object page = walk.doc()->fetch(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (!page.isDict()) {
    // Not a page dictionary: copied as a plain object (no page joins).
    if (page.isNone() || page.isError()) page.setToNull();
    if (!pdw_object_written(writer, out.num)) {
      walk.scan(page, -1);
      drain(walk, writer, tail);
      ObjectText text(writer);
      build_object_text(walk, writer, page, out, false, false, nullptr, text);
      link_node(tail, make_node(COPY_NODE_OBJECT, text));
    }
    return;
  }
  // The same page copied again from the same source entry becomes a page
  // object of its own; it shares every other object with the first copy.
  if (pdw_object_written(writer, out.num)) out.num = pdw_new_object_number(writer);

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
  drain(walk, writer, tail);

  ObjectText text(writer);
  build_object_text(walk, writer, page, out, true, false, inherited, text);
  link_node(tail, make_node(COPY_NODE_PAGE, text));
}

void copy_catalog_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                          CopyQueueNode** tail) {
  if (!document || !writer || !tail || !*tail) return;
  if (std::shared_ptr<const CatalogTemplate> made =
          catalog_template(document, writer, number, generation)) {
    queue_catalog_template(made, writer, tail);
    return;
  }
  CopyWalk walk(document, writer, 0);
  walk.mark_seen(number);
  Object catalog = document->fetch_kept(number, generation);
  Ref out = map_object_number(writer, number, generation, nullptr);
  if (catalog.isNone() || catalog.isError()) catalog.setToNull();
  std::vector<EntryReplacement> omitted;
  scan_catalog(walk, writer, catalog, &omitted);
  drain(walk, writer, tail);
  ObjectText text(writer);
  build_object_text(walk, writer, catalog, out, false, catalog.isDict(), nullptr, text, &omitted);
  // Not linked: the caller takes the catalog's text. Without a text the
  // caller must not take the last queued node for the catalog's.
  *tail = make_node(COPY_NODE_OBJECT, text);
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

void flush_copied_objects(PdwContext* writer, CopyQueueNode* head) {
  if (!writer || !head) return;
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
