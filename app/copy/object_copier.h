// Object copier: puts pages (and the catalog's other objects) of a parsed
// source document into a document that a writer context is creating. Every
// object met gets a new number through a per-source number map; the object
// texts are queued and then written in one pass, the page object last.
#ifndef SHEAF_APP_COPY_OBJECT_COPIER_H
#define SHEAF_APP_COPY_OBJECT_COPIER_H

#include "app/common/item_node.h"
#include "app/copy/serialize_object.h"

#include <Object.h>

class ParsedDocument;
struct PdwContext;

// Queue nodes share the item-list node: kind COPY_NODE_HEAD, or a plain
// object, stream object or page object, whose item is the object's text
// record (a 4-byte int length, that many bytes of text, a NUL), or a run of
// objects whose texts the source keeps (COPY_NODE_RUN, an item of the
// copier's own that only flush_copied_objects and free_copy_queue read).
typedef PageItemNode CopyQueueNode;

enum {
  COPY_NODE_HEAD = -1,
  COPY_NODE_OBJECT = 10,
  COPY_NODE_STREAM = 11,
  COPY_NODE_PAGE = 12,
  COPY_NODE_RUN = 13
};

// Copy options (DocumentHandle::set_option kOptionCopyBase + index), index
// 1..7 (the writer keeps PDW_COPY_OPTION_COUNT of them).
enum {
  COPY_OPTION_OUTLINES = 1,
  COPY_OPTION_BEADS = 2,
  COPY_OPTION_FORMS = 3,
  COPY_OPTION_METADATA = 4,
  COPY_OPTION_VIEWER_PREFERENCES = 5,
  COPY_OPTION_STRUCTURE = 6,
  COPY_OPTION_ANNOTATIONS = 7
};

// Index (from 1) of the source entry for file_name; unless force_new is 1 an
// entry with exactly that name is reused. A new entry has a fresh number map.
int register_source_document(PdwContext* writer, const char* file_name, int force_new);

// Output number of a source object in the current source's map; an unmapped
// number gets a new output number. *was_mapped (when given) tells which.
// The generation is passed through.
Ref map_object_number(PdwContext* writer, int number, int generation, int* was_mapped);

// The output number of a reference to source object number (its
// map_object_number); *missed is set when the reference's object could get
// none (memory ran out). A negative number, which no object has, is null by
// design and never missed.
int map_reference(PdwContext* writer, int number, int generation, bool* missed);

// The renumbering that serialize_object is to use for texts copied into
// numbering's writer: every reference goes through map_object_number, and
// numbering's missed is set when a reference's object could get no output
// number (memory ran out): written as null, it would lose that object from
// the copy.
struct CopierNumbering {
  PdwContext* writer;
  bool missed;
};
ObjectRenumbering copier_renumbering(CopierNumbering* numbering);

// Queues the page object `number` of the source with every object it needs;
// the page node comes last. References to other pages of the source are
// renumbered but not followed. 1, or 0 when memory ran out for the number
// or the text of the page or of an object it needs: the page is then not
// whole, and the queue may hold it without some of its objects or those
// objects without it.
int copy_page_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                      CopyQueueNode** tail);

// Queues the objects that the catalog `number` needs (options decide which
// entries are followed). The catalog's own node is not linked: it is left in
// *tail for the caller, who takes its text and frees the node with
// free_copy_queue. When the catalog's text cannot be made (out of memory, a
// string that cannot be encrypted) *tail becomes null; the queued objects
// stay linked after the head. 1, or 0 when the catalog's text or that of an
// object it needs could not be made.
int copy_catalog_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                         CopyQueueNode** tail);

// Writes every queued object to the output; page objects join the output's
// page list with /Parent pointing at their leaf of the page tree. 1, or 0
// when a page could not join the page tree (memory ran out); an output that
// failed is the document end's to report.
int flush_copied_objects(PdwContext* writer, CopyQueueNode* head);

// Writes a null object under every output number that a reference of a
// copied object carries but that no copied object took (references to pages
// that were not copied, to objects the copy options left out). Readers take
// both a free entry and a null object as null, but some rebuild the whole
// cross-reference table when a reference leads to a free entry. Called once
// all pages and the catalog's objects are copied, before the document ends.
void write_unreached_objects(PdwContext* writer);

// Frees every node after the head with its text record, then the head.
void free_copy_queue(PdwContext* writer, CopyQueueNode* head);

// Text record helpers (a run gives 0 and "").
int copy_record_length(const CopyQueueNode* node);
const char* copy_record_text(const CopyQueueNode* node);

#endif  // SHEAF_APP_COPY_OBJECT_COPIER_H
