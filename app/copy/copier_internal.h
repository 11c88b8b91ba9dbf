// The pieces of the object copier that its files share; app/copy alone
// includes this header. The walk over a source's object graph and the
// queue's nodes (copy_walk.cpp), template texts (template_text.cpp), the
// object texts kept with a source (shared_object_texts.cpp) and the catalog
// template (catalog_template.cpp) serve the entries of object_copier.h
// (object_copier.cpp).
#ifndef SHEAF_APP_COPY_COPIER_INTERNAL_H
#define SHEAF_APP_COPY_COPIER_INTERNAL_H

#include "app/copy/object_copier.h"
#include "app/copy/serialize_object.h"

#include <Object.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ObjectText;
class ParsedDocument;
class XRef;
struct PdwContext;

namespace copier_internal {

// ---------------------------------------------------------------------------
// The output (object_copier.cpp).

// Records where a copied object starts in the output.
void record_object_offset(PdwContext* writer, int32_t local, int32_t generation);

// ---------------------------------------------------------------------------
// Queue nodes (copy_walk.cpp).

// A node of the given kind whose item is the text record of text; null
// when the text failed or no memory is left.
CopyQueueNode* make_node(int kind, const ObjectText& text);

// Links node (when there is one) after *tail, which it becomes. 1 when it
// was linked, 0 for no node (its text could not be made).
int link_node(CopyQueueNode** tail, CopyQueueNode* node);

// ---------------------------------------------------------------------------
// The walk (copy_walk.cpp).

struct Pending {
  int number;
  int generation;
  int annots_filter;  // -1: an ordinary object; 0..2: the page's /Annots array
};

// The walk keeps its own stack and a set of the objects queued in this pass,
// so deep or cyclic graphs neither overflow the call stack nor loop; an
// object already written to the output from the same source is never
// written again.
class CopyWalk {
 public:
  // A recording walk takes every object it reaches, whatever the output
  // holds already, and gives out no output numbers: it makes the texts of
  // a catalog template.
  CopyWalk(ParsedDocument* document, PdwContext* writer, int page_number, bool recording = false);

  // 1 when the source stored this stream unencrypted although the file is
  // encrypted: its bytes are then copied as they are.
  bool stored_in_clear(Object& stream) const;

  // Queues the references in `value` that are to be followed. The value
  // itself is a direct object (nested direct values are scanned too).
  void scan(const Object& value, int annots_filter);

  // Queues the object `number` unless it is another page of the source,
  // is already queued in this pass, or was written before.
  void follow(int number, int generation, int annots_filter);

  bool next(Pending* p);

  // Takes every object waiting; false when none is.
  bool take_all(std::vector<Pending>* taken);

  void mark_seen(int number) { seen_.insert(number); }

  // The annotation filter: 1 keeps everything but widgets, 2 only widgets.
  bool annotation_passes(const Object& element, int filter);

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

// Text of one object after its "n g obj ": value "endobj ", streams with
// their data as stored and a /Length of the bytes actually written. A page's
// text starts its dictionary with a /Parent placeholder that
// flush_copied_objects fills, and carries the entries inherited from its
// ancestors; the catalog's text leaves /Pages out (the writer adds its own).
void append_object_body(CopyWalk& walk, PdwContext* writer, const ObjectRenumbering& renumbering,
                        Object& object, bool is_page, bool is_catalog, Object* inherited,
                        ObjectText& text, const std::vector<EntryReplacement>* omitted);

// Text of one object under its output number: "n g obj " and its body.
void build_object_text(CopyWalk& walk, PdwContext* writer, Object& object, Ref out, bool is_page,
                       bool is_catalog, Object* inherited, ObjectText& text,
                       const std::vector<EntryReplacement>* omitted = nullptr);

// Queues the catalog's entries that are copied; the entries that the copy
// options leave out are listed in *omitted (left out of the catalog as well:
// a form or outline whose parts are missing is no use).
void scan_catalog(CopyWalk& walk, PdwContext* writer, const Object& catalog,
                  std::vector<EntryReplacement>* omitted);

// ---------------------------------------------------------------------------
// Template texts (template_text.cpp).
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

// The template text of one object; false when it could not be made or a
// reference is not where it was noted.
bool make_template_text(CopyWalk& walk, PdwContext* writer, Object& object, bool is_catalog,
                        const std::vector<EntryReplacement>* omitted, TemplateText* out);

// 1 when template texts can serve the output.
bool templates_serve(const PdwContext* writer);

// Room that put_template_text may take for the object's text: each
// reference takes at most the room of two formatted integers and a word.
size_t template_room(const TemplateText& object);

// Writes the object's text at out as object `number` with generation
// `generation`; mapped holds the output's local numbers of its references
// (0 or less writes null), base is added to every number. Gives the end.
char* put_template_text(char* out, const TemplateText& object, long number, long generation,
                        const int32_t* mapped, long base);

// One template text with this output's numbers, as a queue node; its
// references take their output numbers in the order of the text. Null
// when memory runs out (for the node, or for the number of an object it
// refers to).
CopyQueueNode* template_node(PdwContext* writer, const TemplateText& object, Ref out);

// ---------------------------------------------------------------------------
// Shared object texts (shared_object_texts.cpp).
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
  size_t bytes = 0;  // the texts' size, within the budget
};

struct CatalogTemplate;

// What the copier keeps with a source until it closes.
struct KeptCopyWork {
  std::shared_ptr<const CatalogTemplate> catalog;
  ObjectTexts objects;
};

// The copier's work kept with the source, made on first use.
KeptCopyWork& kept_work(ParsedDocument* document);

// Queues the objects waiting in the walk, each once. 1 when every one was
// queued, 0 when one could not be (memory ran out for its number or text):
// the others are queued all the same.
int drain(CopyWalk& walk, PdwContext* writer, CopyQueueNode** tail);

// ---------------------------------------------------------------------------
// Catalog templates (catalog_template.cpp).
//
// Every part of a split copies the same catalog objects (in a manual, a name
// tree of thousands of destinations). They are walked and turned into
// template texts once per source.

// The source's catalog template for this output, made on first use and kept
// with the source; null when templates cannot serve this output or the
// template could not be made.
std::shared_ptr<const CatalogTemplate> catalog_template(ParsedDocument* document,
                                                        PdwContext* writer, int number,
                                                        int generation);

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
// those the output holds already; the catalog's node is left in *tail. 1,
// or 0 when memory ran out for a number or for the catalog's node.
int queue_catalog_template(const std::shared_ptr<const CatalogTemplate>& made, PdwContext* writer,
                           CopyQueueNode** tail);

// Writes the objects of a template run, each as one block.
void write_template_run(PdwContext* writer, const TemplateRun& run);

}  // namespace copier_internal

#endif  // SHEAF_APP_COPY_COPIER_INTERNAL_H
