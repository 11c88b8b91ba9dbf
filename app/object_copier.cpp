// Object copier: walks the object graph of a page (or of the catalog) of a
// parsed source document, gives every object met a number in the output
// through the source's number map, turns each object into PDF text and
// queues it; the queue is then written to the output in one pass.
//
// The walk keeps its own stack and a set of the objects queued in this pass,
// so deep or cyclic graphs neither overflow the call stack nor loop; an
// object already written to the output from the same source is never
// written again.
#include "app/object_copier.h"

#include "app/parsed_document.h"

#include "writer/pdw.h"
#include "writer/security/object_crypt.h"
#include "writer/security/rc4.h"

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The output document.

int32_t object_base(const PdwContext* writer) { return writer->existing.base; }

// Encryption is on when kind is non-zero; copied strings and stream data are then encrypted per
// object, and strings are written in hex.
bool output_encrypted(const PdwContext* writer) { return writer->encryption.kind != 0; }

// A local number counts as written once its offset slot is non-negative; 0, negatives and numbers
// above count are never written.
bool object_written(const PdwContext* writer, int32_t local) {
    return local > 0 && local <= writer->objects.count && writer->objects.offsets[local] >= 0;
}

// Any non-zero option entry counts as on, so callers get a plain 0 or 1.
int copy_option(const PdwContext* writer, int index) {
    return writer->doc_layer.sources.copy_options[index] != 0;
}

// The object whose strings and stream data are being produced: encryption
// keys are made for it.
void set_current_object(PdwContext* writer, int32_t local, int32_t generation) {
    PdwOutput* out = writer->out.output;
    if (!out) return;
    // Keys are made from the number as it appears in the output file, so the base is added to the
    // local number here.
    out->object_number = local + object_base(writer);
    out->generation = generation;
}

// Encrypts bytes for the current object (AES: vector and padded cipher text).
bool encrypt_for_current_object(PdwContext* writer, std::vector<unsigned char>* data) {
    const PdwOutput* out = writer->out.output;
    if (!out) return false;
    const PdwEncryptionState& e = writer->encryption;
    // AES grows the buffer to the padded size before encrypting in place, then shrinks it to the
    // bytes actually produced; a size of 0 means the length cannot be encrypted.
    if (e.kind == PDW_ENCRYPTION_AES) {
        size_t length = data->size();
        size_t size = pdw_aes_encrypted_size(length);
        if (size == 0) return false;
        data->resize(size);
        size_t written = 0;
        if (!pdw_aes_encrypt_object(e.key, e.key_length, out->object_number, out->generation,
                                    data->data(), length, size, &written, nullptr, nullptr))
            return false;
        data->resize(written);
        return true;
    }
    // RC4 path: a per-object key of at most 16 bytes from the file key, object number and
    // generation; RC4 keeps the length, and empty data is left as is but still succeeds.
    unsigned char key[16];
    int key_length = pdw_rc4_object_key(e.key, e.key_length, out->object_number, out->generation, key);
    if (key_length <= 0) return false;
    PdwRc4State rc4;
    pdw_rc4_init(&rc4, static_cast<size_t>(key_length), key);
    if (!data->empty()) pdw_rc4_crypt(&rc4, data->size(), data->data(), data->data());
    return true;
}

// Records where a copied object starts in the output.
void record_object_offset(PdwContext* writer, int32_t local, int32_t generation) {
    // Out-of-range numbers are ignored. flush_copied_objects calls this before writing the
    // object's bytes, so the marked offset is where the object starts.
    if (local <= 0 || local > writer->objects.count) return;
    pdw_mark_object_offset(writer, local);
    writer->objects.generations[local] = generation;
}

// Counts a copied page into the page table and its leaf; the leaf's number.
int32_t add_copied_page(PdwContext* writer, int32_t local) {
    PdwPageTable* pages = &writer->pages;
    if (!pages->numbers) return 0;
    // Grows the table before the increment so the 1-based slot numbers[count] is inside capacity
    // afterwards.
    if (pages->count + 1 >= pages->capacity && !pdw_grow_page_table(writer)) return 0;
    pages->count++;
    // A slot still at -1 takes the copied page's number; a slot that already holds a number keeps
    // it.
    if (pages->numbers[pages->count] == -1) pages->numbers[pages->count] = local;
    // Gives 0 when there is no page table or it cannot grow.
    return pdw_next_page_parent(writer);
}

// ---------------------------------------------------------------------------
// Object text buffer: a heap block of capacity + 32768 bytes holding
// length bytes and a NUL.

struct TextBuffer {
    char* text = nullptr;
    int capacity = 0;
    int length = 0;
    bool failed = false;

    // The block is always capacity + 32768 bytes, so 32 KiB of slack sits beyond capacity.
    TextBuffer() {
        capacity = 32768;
        text = static_cast<char*>(malloc(capacity + 32768));
        if (!text) failed = true;
        else text[0] = '\0';
    }
    ~TextBuffer() { free(text); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    bool reserve(size_t more) {
        // failed is sticky: after any failure every append is a no-op and make_record gives null
        // for the buffer.
        if (failed) return false;
        // Keeps length + more, plus the slack, under INT_MAX so length and capacity still fit an
        // int.
        if (more > static_cast<size_t>(INT_MAX) - 65536 - static_cast<size_t>(length)) {
            failed = true;
            return false;
        }
        size_t need = static_cast<size_t>(length) + more;
        // The +1 is the NUL kept after the text.
        if (need + 1 <= static_cast<size_t>(capacity) + 32768) return true;
        // Rounds up to the next multiple of 32768 above need. Example: length 40000, more 30000
        // gives need 70000, which exceeds 65536, so cap = (2 + 1) × 32768 = 98304 and 131072 bytes
        // are allocated.
        size_t cap = (need / 32768 + 1) * 32768;
        if (cap > static_cast<size_t>(INT_MAX) - 32768) {
            failed = true;
            return false;
        }
        char* grown = static_cast<char*>(realloc(text, cap + 32768));
        // On failure the old block stays in text and the destructor frees it.
        if (!grown) {
            failed = true;
            return false;
        }
        text = grown;
        capacity = static_cast<int>(cap);
        return true;
    }
    // When the reserve fails the bytes are dropped; only failed records it.
    void append(const char* bytes, size_t n) {
        if (!reserve(n)) return;
        memcpy(text + length, bytes, n);
        length += static_cast<int>(n);
        text[length] = '\0';
    }
    void append(const char* s) { append(s, strlen(s)); }
    // The trailing space separates this token from the next.
    void append_long(long long v) {
        char tmp[32];
        int n = snprintf(tmp, sizeof tmp, "%lld ", v);
        if (n > 0) append(tmp, static_cast<size_t>(n));
    }
    // The format must take exactly two long arguments.
    void appendf_int(const char* format, long a, long b) {
        char tmp[64];
        int n = snprintf(tmp, sizeof tmp, format, a, b);
        if (n > 0) append(tmp, static_cast<size_t>(n));
    }
};

// ---------------------------------------------------------------------------
// Values as PDF text. References are renumbered through the current
// source's number map.

void append_escaped_name(TextBuffer& out, const char* name) {
    // Only ASCII letters and digits are written as they are; every other byte becomes # plus two
    // lowercase hex digits. Example: "A B" is written "/A#20B ".
    static const char hex[] = "0123456789abcdef";
    out.append("/");
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            char ch = static_cast<char>(c);
            out.append(&ch, 1);
        } else {
            char esc[3] = {'#', hex[c >> 4], hex[c & 15]};
            out.append(esc, 3);
        }
    }
    out.append(" ");
}

void append_real(TextBuffer& out, double value) {
    char tmp[64];
    double mag = value < 0 ? -value : value;
    // NaN also fails the test, so it too is written as 1e15 with the sign of value.
    if (!(mag < 1e15)) mag = 1e15;  // no exponent, whatever the value
    int n = snprintf(tmp, sizeof tmp, "%s%.12f", value < 0 ? "-" : "", mag);
    if (n <= 0) return;
    while (n > 0 && tmp[n - 1] == '0') --n;
    if (n > 0 && tmp[n - 1] == '.') tmp[n++] = '0';
    tmp[n++] = ' ';
    out.append(tmp, static_cast<size_t>(n));
}

// Strings are encrypted with the key of the current object, so set_current_object must already
// name the containing object; build_object_text does this first.
void append_string(PdwContext* writer, TextBuffer& out, const GooString* s) {
    const char* bytes = s->c_str();
    size_t n = static_cast<size_t>(s->getLength());
    std::vector<unsigned char> crypted;
    if (output_encrypted(writer)) {
        crypted.assign(reinterpret_cast<const unsigned char*>(bytes),
                       reinterpret_cast<const unsigned char*>(bytes) + n);
        // When encryption fails the string is written as an empty hex string.
        if (!encrypt_for_current_object(writer, &crypted)) crypted.clear();
        bytes = reinterpret_cast<const char*>(crypted.data());
        n = crypted.size();
    }
    // Hex is used for cipher text, whose bytes are arbitrary, and for any string containing NUL.
    bool hex = output_encrypted(writer) || memchr(bytes, 0, n) != nullptr;
    if (hex) {
        static const char digits[] = "0123456789abcdef";
        // One reserve for the worst case of two characters per byte plus delimiters and space.
        if (!out.reserve(2 * n + 3)) return;
        out.append("<");
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            char pair[2] = {digits[c >> 4], digits[c & 15]};
            out.append(pair, 2);
        }
        out.append("> ");
        return;
    }
    if (!out.reserve(2 * n + 3)) return;
    out.append("(");
    // Only newline, CR, parentheses and backslash are escaped; every other byte, high bytes
    // included, is written raw.
    for (size_t i = 0; i < n; ++i) {
        char c = bytes[i];
        switch (c) {
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '(': out.append("\\(", 2); break;
        case ')': out.append("\\)", 2); break;
        case '\\': out.append("\\\\", 2); break;
        default: out.append(&c, 1); break;
        }
    }
    out.append(") ");
}

// Writes one value, nested values through an explicit stack. References to
// numbers the source cannot hold (0 or above, below limit) are written as null.
void append_value(PdwContext* writer, TextBuffer& out, const Object& value, int limit) {
    // A frame is an open array or dictionary and the index of its next child.
    struct Frame {
        const Object* container;
        int index;
    };
    // An explicit stack, so deeply nested values cannot overflow the call stack.
    std::vector<Frame> stack;
    const Object* current = &value;
    for (;;) {
        if (current) {
            // Scalars are written at once; a container writes its opening bracket and pushes a
            // frame, and its children are written as the loop returns to the frame.
            switch (current->getType()) {
            case objBool:
                out.append(current->getBool() ? "true " : "false ");
                break;
            case objInt:
                out.append_long(current->getInt());
                break;
            case objInt64:
                out.append_long(current->getInt64());
                break;
            case objReal:
                append_real(out, current->getReal());
                break;
            case objString:
            case objHexString:
                append_string(writer, out, current->getString());
                break;
            case objName:
                append_escaped_name(out, current->getName());
                break;
            case objNull:
                out.append("null ");
                break;
            case objRef: {
                int number = current->getRefNum();
                Ref r = {0, 0};
                // Example: with limit 500, a reference to 0 or to 500 is written as null without
                // asking the number map; only 1..499 are mapped.
                if (number > 0 && number < limit)
                    r = map_object_number(writer, number, current->getRefGen(), nullptr);
                // The source generation is kept; the number is shifted by the base like every
                // other output number.
                if (r.num > 0) out.appendf_int("%ld %ld R ", r.num + object_base(writer), r.gen);
                else out.append("null ");
                break;
            }
            case objArray:
                out.append("[ ");
                stack.push_back({current, 0});
                break;
            case objDict:
                out.append("<< ");
                stack.push_back({current, 0});
                break;
            // Any other type writes nothing.
            default:
                break;
            }
            current = nullptr;
        }
        if (stack.empty()) break;
        Frame& top = stack.back();
        if (top.container->isArray()) {
            Array* a = top.container->getArray();
            if (top.index < a->getLength()) {
                // getNF keeps nested references as references instead of resolving them.
                current = &a->getNF(top.index++);
                continue;
            }
            out.append("] ");
        } else {
            Dict* d = top.container->getDict();
            if (top.index < d->getLength()) {
                // A dictionary key is written just before its value, so pairs stay together.
                append_escaped_name(out, d->getKey(top.index));
                current = &d->getValNF(top.index++);
                continue;
            }
            out.append(">> ");
        }
        stack.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Text records.

char* make_record(const TextBuffer& text) {
    // A failed buffer gives no record, and link_node then skips the object.
    if (text.failed) return nullptr;
    int n = text.length;
    // Record layout: the length as an int, the text, then a NUL; copy_record_length and
    // copy_record_text read it back.
    char* record = static_cast<char*>(malloc(sizeof(int) + static_cast<size_t>(n) + 1));
    if (!record) return nullptr;
    memcpy(record, &n, sizeof(int));
    memcpy(record + sizeof(int), text.text, static_cast<size_t>(n));
    record[sizeof(int) + n] = '\0';
    return record;
}

// kind tells flush_copied_objects whether the record needs its /Parent filled.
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

// pending_ is a LIFO stack of objects still to be written; seen_ holds every number queued or
// marked in this walk.
class CopyWalk {
public:
    CopyWalk(ParsedDocument* document, PdwContext* writer, int page_number)
        : doc_(document), xref_(document->xref()), writer_(writer), page_(page_number) {}

    // Queues the references in `value` that are to be followed. The value
    // itself is a direct object (nested direct values are scanned too).
    void scan(const Object& value, int annots_filter) {
        std::vector<const Object*> stack;
        // The walk starts with value itself, so a top-level /Annots array gets the filter.
        stack.push_back(&value);
        while (!stack.empty()) {
            const Object* v = stack.back();
            stack.pop_back();
            if (v->isRef()) {
                // Every reference found is followed as an ordinary object, even one inside a
                // filtered /Annots array.
                follow(v->getRefNum(), v->getRefGen(), -1);
            } else if (v->isArray()) {
                Array* a = v->getArray();
                // Children are pushed in reverse so they are popped in their own order.
                for (int i = a->getLength() - 1; i >= 0; --i) {
                    const Object& e = a->getNF(i);
                    if (annots_filter > 0 && !annotation_passes(e, annots_filter)) continue;
                    stack.push_back(&e);
                }
                // The first array popped is the one the filter was given for; arrays nested in it
                // are not filtered.
                annots_filter = -1;  // applies to the top array only
            } else if (v->isDict()) {
                Dict* d = v->getDict();
                for (int i = d->getLength() - 1; i >= 0; --i) stack.push_back(&d->getValNF(i));
            } else if (v->isStream()) {
                Dict* d = v->streamGetDict();
                for (int i = d->getLength() - 1; i >= 0; --i) {
                    // The stream's /Length is skipped because build_object_text writes the real
                    // data length instead, so an indirect Length object is not copied.
                    if (strcmp(d->getKey(i), "Length") == 0) continue;  // written directly
                    stack.push_back(&d->getValNF(i));
                }
            }
        }
    }

    // Queues the object `number` unless it is another page of the source,
    // is already queued in this pass, or was written before.
    void follow(int number, int generation, int annots_filter) {
        // Numbers outside the source's cross-reference table are never queued.
        if (number <= 0 || number >= xref_->getNumObjects()) return;
        // Other pages of the source are not pulled in through references to them.
        if (number != page_ && doc_->is_page_object(number)) return;
        // seen_ covers this pass; object_written below covers objects written by earlier passes
        // over the same source, since the map gives them the same local number.
        if (seen_.count(number)) return;
        seen_.insert(number);
        // The mapping happens before the written check, so a number is assigned even when the
        // object is not queued.
        Ref out = map_object_number(writer_, number, generation, nullptr);
        if (object_written(writer_, out.num)) return;
        pending_.push_back({number, generation, annots_filter});
    }

    bool next(Pending* p) {
        // The most recently followed object is taken first.
        if (pending_.empty()) return false;
        *p = pending_.back();
        pending_.pop_back();
        return true;
    }

    // Marking the root object keeps references back to it, such as an annotation's /P, from
    // queuing it a second time.
    void mark_seen(int number) { seen_.insert(number); }

    // The annotation filter: 1 keeps everything but widgets, 2 only widgets.
    bool annotation_passes(const Object& element, int filter) {
        // References are resolved only to read /Subtype. An element that is not a dictionary
        // counts as a non-widget, so filter 1 keeps it and filter 2 drops it.
        Object resolved = element.isRef() ? xref_->fetch(element.getRef()) : element.copy();
        bool widget = false;
        if (resolved.isDict()) {
            const Object& subtype = resolved.getDict()->lookupNF("Subtype");
            widget = subtype.isName("Widget");
        }
        // Filter 0 never reaches here: scan calls this only for filters above 0.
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
};

// Text of one object: "n g obj " value "endobj ", streams with their data.
// For a page (is_page) the entries start with a /Parent placeholder that
// flush_copied_objects fills, and inherited entries are added; for the
// catalog (is_catalog) /Pages is left out.
void build_object_text(CopyWalk& walk, PdwContext* writer, const Object& object, Ref out,
                       bool is_page, bool is_catalog, const Object* inherited, TextBuffer& text) {
    long base = object_base(writer);
    // References at or above the size of the source's table are written as null by append_value.
    int limit = walk.xref()->getNumObjects();
    text.appendf_int("%ld %ld obj ", out.num + base, out.gen);
    // Set before any string or stream data is produced so encryption uses this object's number.
    set_current_object(writer, out.num, out.gen);
    if (object.isStream()) {
        Object copy = object.copy();
        std::vector<unsigned char> data;
        walk.doc()->read_raw_stream(&copy, &data);
        // If encryption fails the stream is written empty with /Length 0.
        if (output_encrypted(writer) && !encrypt_for_current_object(writer, &data)) data.clear();
        Dict* d = copy.streamGetDict();
        text.append("<< ");
        for (int i = 0; i < d->getLength(); ++i) {
            if (strcmp(d->getKey(i), "Length") == 0) continue;
            append_escaped_name(text, d->getKey(i));
            append_value(writer, text, d->getValNF(i), limit);
        }
        // Length comes after the other keys and is the byte count of the data exactly as written.
        text.append("/Length ");
        text.append_long(static_cast<long long>(data.size()));
        // The data sits between CRLF after "stream" and CRLF before "endstream".
        text.append(">> stream\r\n");
        if (!data.empty()) text.append(reinterpret_cast<const char*>(data.data()), data.size());
        text.append("\r\nendstream endobj ");
        return;
    }
    if ((is_page || is_catalog) && object.isDict()) {
        Dict* d = object.getDict();
        text.append("<< ");
        // Written first so the text always starts "n g obj << /Parent 0 0 R ", which
        // flush_copied_objects searches for.
        if (is_page) text.append("/Parent 0 0 R ");
        for (int i = 0; i < d->getLength(); ++i) {
            const char* key = d->getKey(i);
            if (is_page && strcmp(key, "Parent") == 0) continue;
            if (is_catalog && strcmp(key, "Pages") == 0) continue;
            append_escaped_name(text, key);
            append_value(writer, text, d->getValNF(i), limit);
        }
        // find_inherited nulls every key the page has itself, so an inherited key never repeats
        // one of the page's own keys.
        if (inherited) {
            for (size_t k = 0; k < sizeof kInheritedKeys / sizeof *kInheritedKeys; ++k) {
                if (inherited[k].isNull() || inherited[k].isNone()) continue;
                append_escaped_name(text, kInheritedKeys[k]);
                append_value(writer, text, inherited[k], limit);
            }
        }
        text.append(">> endobj ");
        return;
    }
    // Any other object, a page that is not a dictionary included, is written as one value.
    append_value(writer, text, object, limit);
    text.append("endobj ");
}

// Looks up the page-tree ancestors of a page for the inheritable entries it
// lacks; a /Parent chain that loops ends the search.
void find_inherited(XRef* xref, const Object& page, Object* inherited) {
    // Slots start as none: null means the page has its own entry, and a copied value means an
    // ancestor's entry was found.
    Dict* pd = page.getDict();
    bool wanted = false;
    // 4 is the number of entries in kInheritedKeys.
    for (size_t k = 0; k < 4; ++k) {
        if (pd->hasKey(kInheritedKeys[k])) inherited[k].setToNull();
        else wanted = true;
    }
    if (!wanted) return;
    std::unordered_set<int> visited;
    Object node = pd->lookupNF("Parent").copy();
    // The visited set stops a /Parent loop; the step cap bounds the search in every case.
    for (int steps = 0; steps < 100000; ++steps) {
        if (!node.isRef()) break;
        if (!visited.insert(node.getRefNum()).second) break;
        Object parent = xref->fetch(node.getRef());
        if (!parent.isDict()) break;
        Dict* d = parent.getDict();
        for (size_t k = 0; k < 4; ++k) {
            // The nearest ancestor wins, since a slot is filled only while it is still none.
            if (!inherited[k].isNone()) continue;  // found, or the page has its own
            const Object& v = d->lookupNF(kInheritedKeys[k]);
            // lookupNF keeps an indirect value as a reference; copy_page_objects later scans it so
            // its object is copied too.
            if (!v.isNull()) inherited[k] = v.copy();
        }
        node = d->lookupNF("Parent").copy();
    }
}

void link_node(CopyQueueNode** tail, CopyQueueNode* node) {
    // A null node, from a failed record, leaves the list and tail unchanged.
    if (!node) return;
    (*tail)->next = node;
    *tail = node;
}

// Queues the objects waiting in the walk, each once.
void drain(CopyWalk& walk, PdwContext* writer, CopyQueueNode** tail) {
    Pending p;
    // Objects queued by scan are drained in the same loop, so the walk ends only when nothing is
    // left to follow.
    while (walk.next(&p)) {
        Object object = walk.xref()->fetch(p.number, p.generation);
        Ref out = map_object_number(writer, p.number, p.generation, nullptr);
        // The filter is applied only when the object really is the array, as for an indirect
        // /Annots; anything else is scanned unfiltered.
        if (object.isArray() && p.annots_filter >= 0) {
            walk.scan(object, p.annots_filter);
        } else {
            walk.scan(object, -1);
        }
        TextBuffer text;
        // A missing or broken object is written as null, so its output number still gets an
        // object.
        if (object.isNone() || object.isError()) object.setToNull();
        build_object_text(walk, writer, object, out, false, false, nullptr, text);
        link_node(tail, make_node(object.isStream() ? COPY_NODE_STREAM : COPY_NODE_OBJECT, text));
    }
}

} // namespace

// ---------------------------------------------------------------------------

int register_source_document(PdwContext* writer, const char* file_name, int force_new) {
    // A null file name is passed on as an empty string.
    if (!writer) return 0;
    return pdw_register_source(writer, file_name ? file_name : "", force_new);
}

Ref map_object_number(PdwContext* writer, int number, int generation, int* was_mapped) {
    // The generation is passed through unchanged; only the number is mapped.
    if (was_mapped) *was_mapped = 0;
    // With no writer the number is 0, which append_value writes as null.
    if (!writer) return Ref{0, generation};
    PdwSourceTable* sources = &writer->doc_layer.sources;
    // current is a 1-based index into the source table.
    if (sources->current < 1 || sources->current > sources->count) {
        // Copying from a source that nobody registered: give it an entry.
        sources->current = pdw_register_source(writer, "", 1);
    }
    int mapped = 0;
    int out = pdw_map_source_object(writer, number, INT32_MAX - 1, &mapped);
    if (was_mapped) *was_mapped = mapped;
    return Ref{out, generation};
}

void copy_page_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                       CopyQueueNode** tail) {
    // tail must point at an existing node, usually the list head; nodes are linked after it.
    if (!document || !writer || !tail || !*tail) return;
    CopyWalk walk(document, writer, number);
    // Marked before the walk so references back to the page are not queued as ordinary objects.
    walk.mark_seen(number);
    Object page = walk.xref()->fetch(number, generation);
    Ref out = map_object_number(writer, number, generation, nullptr);
    if (!page.isDict()) {
        // Not a page dictionary: copied as a plain object (no page joins).
        if (page.isNone() || page.isError()) page.setToNull();
        // A non-page object already written from this source is neither walked nor written again.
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
    find_inherited(walk.xref(), page, inherited);

    for (int i = 0; i < d->getLength(); ++i) {
        const char* key = d->getKey(i);
        const Object& value = d->getValNF(i);
        if (strcmp(key, "Parent") == 0) continue;
        if (strcmp(key, "B") == 0 && !copy_option(writer, COPY_OPTION_BEADS)) continue;
        if (strcmp(key, "Annots") == 0) {
            // Example: forms on and annotations off gives filter 2, widgets only; both on gives 0,
            // keep all; neither drops /Annots.
            int forms = copy_option(writer, COPY_OPTION_FORMS);
            int others = copy_option(writer, COPY_OPTION_ANNOTATIONS);
            if (!forms && !others) continue;
            int filter = forms && others ? 0 : (others ? 1 : 2);
            // An indirect /Annots array is queued with the filter, and drain applies it when the
            // array is fetched.
            if (value.isRef()) walk.follow(value.getRefNum(), value.getRefGen(), filter);
            else walk.scan(value, filter);
            continue;
        }
        walk.scan(value, -1);
    }
    // Inherited values may hold references, for example to a resources dictionary, so they are
    // walked like the page's own entries.
    for (const Object& v : inherited)
        if (!v.isNone() && !v.isNull()) walk.scan(v, -1);
    // Draining first queues the page's objects ahead of the page node itself.
    drain(walk, writer, tail);

    TextBuffer text;
    build_object_text(walk, writer, page, out, true, false, inherited, text);
    link_node(tail, make_node(COPY_NODE_PAGE, text));
}

void copy_catalog_objects(ParsedDocument* document, PdwContext* writer, int number, int generation,
                          CopyQueueNode** tail) {
    if (!document || !writer || !tail || !*tail) return;
    // Page number 0 matches no object, so every page of the source is left out of the catalog's
    // walk.
    CopyWalk walk(document, writer, 0);
    walk.mark_seen(number);
    Object catalog = walk.xref()->fetch(number, generation);
    Ref out = map_object_number(writer, number, generation, nullptr);
    if (catalog.isNone() || catalog.isError()) catalog.setToNull();
    if (catalog.isDict()) {
        static const struct {
            const char* key;
            int option;
        } optional[] = {
            {"Outlines", COPY_OPTION_OUTLINES},     {"Threads", COPY_OPTION_BEADS},
            {"AcroForm", COPY_OPTION_FORMS},        {"Metadata", COPY_OPTION_METADATA},
            {"ViewerPreferences", COPY_OPTION_VIEWER_PREFERENCES},
            {"StructTreeRoot", COPY_OPTION_STRUCTURE},
        };
        Dict* d = catalog.getDict();
        for (int i = 0; i < d->getLength(); ++i) {
            const char* key = d->getKey(i);
            // /Pages and what it leads to are never walked from the catalog.
            if (strcmp(key, "Pages") == 0) continue;
            bool skip = false;
            for (const auto& o : optional)
                if (strcmp(key, o.key) == 0 && !copy_option(writer, o.option)) skip = true;
            if (!skip) walk.scan(d->getValNF(i), -1);
        }
    } else {
        walk.scan(catalog, -1);
    }
    drain(walk, writer, tail);
    TextBuffer text;
    build_object_text(walk, writer, catalog, out, false, catalog.isDict(), nullptr, text);
    CopyQueueNode* node = make_node(COPY_NODE_OBJECT, text);
    // On failure *tail is left as it was.
    if (node) *tail = node;  // not linked: the caller takes the catalog's text
}

int copy_record_length(const CopyQueueNode* node) {
    if (!node || !node->item) return 0;
    int n;
    // memcpy reads the length prefix whatever the record's alignment.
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
    // head is a list head without text of its own; the records start at head->next and are written
    // in list order.
    for (CopyQueueNode* node = head->next; node; node = node->next) {
        const char* text = copy_record_text(node);
        int length = copy_record_length(node);
        char* end = nullptr;
        // Every record starts "n g obj ", so the first number minus the base is the local number
        // and the next is the generation.
        long number = strtol(text, &end, 10) - base;
        long generation = end ? strtol(end, nullptr, 10) : 0;
        // Recorded before the bytes go out, so the offset is the object's start.
        record_object_offset(writer, static_cast<int>(number), static_cast<int>(generation));
        if (node->kind != COPY_NODE_PAGE) {
            pdw_write_bytes(writer, text, length);
            continue;
        }
        // The page is added to the page table before its text is written, and the leaf it joins
        // becomes its /Parent.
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
        // Example: base 100 and leaf 7 give "/Parent 107 0 R ".
        int n = snprintf(ref, sizeof ref, "/Parent %ld 0 R ", static_cast<long>(parent) + base);
        pdw_write_bytes(writer, text, static_cast<int>(at - text));
        pdw_write_bytes(writer, ref, n);
        const char* rest = at + sizeof placeholder - 1;
        // The rest of the record is written unchanged after the new reference.
        pdw_write_bytes(writer, rest, length - static_cast<int>(rest - text));
    }
    // All records are written before a single flush of the output.
    pdw_output_flush(writer);
}

void free_copy_queue(PdwContext* writer, CopyQueueNode* head) {
    (void)writer;
    // Every record and node after head is freed.
    if (!head) return;
    CopyQueueNode* node = head->next;
    while (node) {
        CopyQueueNode* next = node->next;
        free(node->item);
        delete node;
        node = next;
    }
    // A head of kind -1 has no record; any other head, such as a catalog node, owns one.
    if (head->kind != -1) free(head->item);
    delete head;
}
