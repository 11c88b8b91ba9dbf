// The object copier's walk: from a page (or the catalog) of a parsed source
// document it follows every reference to the objects the page needs, gives
// each object met its number in the output through the source's number map,
// and turns each into the PDF text of a queue node.
#include "app/copy/copier_internal.h"

#include "app/copy/object_string_cipher.h"
#include "app/copy/object_text.h"
#include "app/reading/page_inheritance.h"
#include "app/reading/parsed_document.h"

#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace copier_internal {

namespace {

// ---------------------------------------------------------------------------
// Queue nodes and their text records.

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
  // The node first: a record never waits for a node that cannot be had.
  std::unique_ptr<CopyQueueNode> node(new CopyQueueNode());
  char* record = make_record(bytes, size);
  if (!record) return nullptr;
  node->kind = kind;
  node->item = record;
  return node.release();
}

}  // namespace

CopyQueueNode* make_node(int kind, const ObjectText& text) {
  if (!text.ok()) return nullptr;
  return make_node(kind, text.data(), text.length());
}

int link_node(CopyQueueNode** tail, CopyQueueNode* node) {
  if (!node) return 0;
  (*tail)->next = node;
  *tail = node;
  return 1;
}

// ---------------------------------------------------------------------------
// The walk.

CopyWalk::CopyWalk(ParsedDocument* document, PdwContext* writer, int page_number, bool recording)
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

bool CopyWalk::stored_in_clear(Object& stream) const {
  if (!clear_metadata_ || !stream.isStream()) return false;
  return stream.streamGetDict()->lookupNF("Type").isName("Metadata");
}

void CopyWalk::scan(const Object& value, int annots_filter) {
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

void CopyWalk::follow(int number, int generation, int annots_filter) {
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

bool CopyWalk::next(Pending* p) {
  if (pending_.empty()) return false;
  *p = pending_.back();
  pending_.pop_back();
  return true;
}

bool CopyWalk::take_all(std::vector<Pending>* taken) {
  taken->clear();
  taken->swap(pending_);
  return !taken->empty();
}

bool CopyWalk::annotation_passes(const Object& element, int filter) {
  Object resolved =
      element.isRef() ? doc_->fetch(element.getRefNum(), element.getRefGen()) : element.copy();
  bool widget = false;
  if (resolved.isDict()) {
    const Object& subtype = resolved.getDict()->lookupNF("Subtype");
    widget = subtype.isName("Widget");
  }
  return filter == 1 ? !widget : widget;
}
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
// Object texts.

namespace {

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

}  // namespace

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
      // A value left out for want of memory would take what the page
      // inherits from it.
      if (!v.ok()) {
        text.fail();
        return;
      }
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

void build_object_text(CopyWalk& walk, PdwContext* writer, Object& object, Ref out, bool is_page,
                       bool is_catalog, Object* inherited, ObjectText& text,
                       const std::vector<EntryReplacement>* omitted) {
  // An object without an output number (memory ran out) has no text.
  if (out.num <= 0) text.fail();
  append_number(text, out.num + pdw_object_base(writer));
  append_number(text, out.gen);
  text.append("obj ");
  // Encryption keys are made for the object being written.
  pdw_set_current_object(writer, out.num + pdw_object_base(writer), out.gen);
  CopierNumbering numbering{writer, false};
  append_object_body(walk, writer, copier_renumbering(&numbering), object, is_page, is_catalog,
                     inherited, text, omitted);
  if (numbering.missed) text.fail();
}

}  // namespace copier_internal
