#include "app/update_context.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <Catalog.h>
#include <Dict.h>
#include <XRef.h>
#include <goo/GooString.h>

#include "app/object_text.h"
#include "app/parsed_document.h"
#include "app/serialize_object.h"
#include "app/update_page_tree.h"
#include "writer/pdw.h"

namespace {

// Information keys in the order they are read, with the writer's field.
struct InfoKey {
    const char *key;
    char *PdwDocumentInfo::*field;
};

const InfoKey kInfoKeys[] = {
    {"Title", &PdwDocumentInfo::title},
    {"Author", &PdwDocumentInfo::author},
    {"Subject", &PdwDocumentInfo::subject},
    {"Keywords", &PdwDocumentInfo::keywords},
    {"Creator", &PdwDocumentInfo::creator},
    {"Producer", &PdwDocumentInfo::producer},
    {"CreationDate", &PdwDocumentInfo::creation_date},
    {"ModDate", &PdwDocumentInfo::mod_date},
    {"Trapped", &PdwDocumentInfo::trapped},
};

const GooString *string_of(const Object &value)
{
    if (value.isString())
        return value.getString();
    if (value.isHexString())
        return value.getHexString();
    return nullptr;
}

// Copies up to `room` bytes of an identifier element.
void copy_id(unsigned char *to, size_t room, const GooString *from)
{
    memset(to, 0, room);
    if (!from)
        return;
    size_t n = (size_t)from->getLength();
    memcpy(to, from->c_str(), n < room ? n : room);
}

// The catalog as "N G obj " text, kept for the update's new catalog.
void store_catalog_text(PdwContext *writer, ParsedDocument *document)
{
    const int root = document->root_number();
    const int generation = document->root_generation();
    Object catalog = document->fetch(root, generation);
    if (!catalog.isDict())
        return;
    char *text = nullptr;
    int capacity = 0, length = 0;
    if (!new_text_buffer(kTextStartBlock, &text, &capacity, &length))
        return;
    writer->out.output->object_number = root;
    writer->out.output->generation = generation;
    int ok = append_textf(&text, &capacity, &length, "%d %d obj ", root, generation) &&
             serialize_object(document, writer, &catalog, &text, &capacity, &length, 0, 0) &&
             append_text(&text, &capacity, &length, "endobj ");
    if (ok) {
        char *kept = (char *)pdw_alloc(writer, (size_t)length + 1);
        if (kept) {
            memcpy(kept, text, (size_t)length + 1);
            pdw_free(writer, writer->existing.catalog_text);
            writer->existing.catalog_text = kept;
        }
    }
    free_text_buffer(&text, &capacity, &length);

    Object pages = catalog.dictLookup("Pages");
    if (pages.isDict()) {
        Object count = pages.dictLookup("Count");
        if (count.isInt())
            writer->existing.page_count = count.getInt();
    }
}

// Whether an update can be appended at all: the file must have been opened
// for writing, and the update's trailer must be able to repeat the file's
// encryption, which it names by reference and derives from a 16-byte first
// identifier (an AES-256 file, a direct /Encrypt dictionary or another
// identifier length would leave the file unreadable). Reports why not.
int update_possible(PdwContext *writer, ParsedDocument *document)
{
    if (!document->writable()) {
        pdw_signal_error(writer, PDW_ERR_IO, "%s was opened for reading only", document->file_name());
        return 0;
    }
    const ParsedEncryption &encryption = document->encryption();
    if (encryption.encrypted &&
        (encryption.algorithm == 2 || writer->encryption.encrypt_number == 0 || writer->encryption.key_length <= 0 ||
         encryption.file_id.size() != sizeof(writer->encryption.id_first))) {
        pdw_signal_error(writer, PDW_ERR_STATE, "the encryption of %s cannot be written", document->file_name());
        return 0;
    }
    return 1;
}

// Write callback of a document that cannot take an update: every flush
// fails, so that nothing of an edit reaches the file.
size_t refuse_write(PdwContext *, const void *, size_t)
{
    return 0;
}

} // namespace

char *read_info_string(PdwContext *writer, Object *info, const char *key)
{
    if (!writer || !info || !info->isDict())
        return nullptr;
    Object value = info->dictLookup(key);
    const GooString *string = string_of(value);
    if (!string)
        return nullptr;
    const unsigned char *bytes = (const unsigned char *)string->c_str();
    size_t length = (size_t)string->getLength();
    const int utf16 = length >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    if (!utf16) {
        // A NUL ends a byte text; the bytes after it carry nothing.
        const void *nul = memchr(bytes, 0, length);
        if (nul)
            length = (size_t)((const unsigned char *)nul - bytes);
    }
    char *block = (char *)pdw_alloc_zeroed(writer, length + 10, " ");
    if (!block)
        return nullptr;
    if (utf16) {
        // A 4-byte length (least significant byte first), then the bytes.
        uint32_t n = (uint32_t)length;
        for (int i = 0; i < 4; ++i)
            block[i] = (char)((n >> (8 * i)) & 0xff);
        memcpy(block + 4, bytes, length);
    } else {
        memcpy(block, bytes, length);
    }
    return block;
}

char *read_info_text(PdwContext *writer, Object *info, const char *key)
{
    return read_info_string(writer, info, key);
}

void set_update_changed(PdwContext *writer, int changed)
{
    if (pdw_context_valid(writer))
        writer->doc_layer.update_changed = changed ? 1 : 0;
}

int update_changed(const PdwContext *writer)
{
    return pdw_context_valid(writer) ? writer->doc_layer.update_changed : 0;
}

PdwContext *open_update_context(ParsedDocument *document, int *progress)
{
    PdwContext *writer = pdw_new();
    if (!writer)
        return nullptr;
    pdw_reset_document(writer);
    if (!document || !document->is_open() || document->read_only())
        return writer;

    // 1. The parsed document's own stream; appends go to its end.
    FILE *stream = document->file_stream();
    writer->out.stream = stream;
    writer->out.owns_stream = 0;
    writer->io.write = pdw_stdio_write;
    writer->io.read = pdw_stdio_read;
    writer->io.seek = pdw_stdio_seek;
    writer->io.tell = pdw_stdio_tell;
    writer->out.file_name = pdw_strdup(writer, document->file_name());
    long long end = document->file_size();
    if (stream && fseeko(stream, 0, SEEK_END) == 0) {
        off_t position = ftello(stream);
        if (position >= 0)
            end = (long long)position;
    }
    writer->append.existing_size = end;

    // 2. The old cross-reference entries, recorded without marking them changed.
    const int last = document->last_entry_number();
    for (int number = 0; number <= last; ++number) {
        long long offset = 0;
        int generation = 0, type = 0;
        if (document->entry(number, &offset, &generation, &type) && type == ParsedDocument::kEntryInUse)
            pdw_set_old_object_entry(writer, number, offset, generation, PDW_OLD_ENTRY_SET_IF_NONE);
    }

    // 3. Numbering, catalog and encryption.
    writer->existing.base = last;
    writer->existing.catalog_number = document->root_number();
    Object *trailer = document->trailer();
    const ParsedEncryption &encryption = document->encryption();
    if (encryption.encrypted) {
        writer->encryption.kind = encryption.algorithm == 1 ? 3 : 1;
        const Object &encrypt = trailer->dictLookupNF("Encrypt");
        writer->encryption.encrypt_number = encrypt.isRef() ? encrypt.getRefNum() : 0;
        int key_length = 0;
        if (document->copy_file_key(writer->encryption.key, &key_length))
            writer->encryption.key_length = key_length;
    }

    // 4. Information, identifier and the previous section.
    const Object &info_ref = trailer->dictLookupNF("Info");
    int info_number = info_ref.isRef() ? info_ref.getRefNum() : 0;
    Object id = trailer->dictLookup("ID");
    if (id.isArray() && id.arrayGetLength() >= 1) {
        Object first = id.arrayGet(0);
        Object second = id.arrayGetLength() >= 2 ? id.arrayGet(1) : Object(objNull);
        const GooString *a = string_of(first);
        const GooString *b = string_of(second);
        copy_id((unsigned char *)writer->existing.id_first, sizeof(writer->existing.id_first) - 1, a);
        copy_id((unsigned char *)writer->existing.id_second, sizeof(writer->existing.id_second) - 1, b);
        copy_id(writer->encryption.id_first, sizeof(writer->encryption.id_first), a);
        copy_id(writer->encryption.id_second, sizeof(writer->encryption.id_second), b);
    }
    writer->existing.prev_xref = document->last_xref_offset() > 0 ? document->last_xref_offset() : 0;
    if (info_number) {
        Object info = trailer->dictLookup("Info");
        if (info.isDict()) {
            for (const InfoKey &k : kInfoKeys) {
                char *value = read_info_text(writer, &info, k.key);
                if (value) {
                    pdw_free(writer, writer->info.*k.field);
                    writer->info.*k.field = value;
                }
            }
        }
    }

    // 5. The catalog's text and the existing page count.
    store_catalog_text(writer, document);

    // 6. The page table, every page counted into its leaf.
    if (progress)
        *progress = 19;
    const int pages = document->page_count();
    for (int i = 1; i <= pages; ++i) {
        while (i >= writer->pages.capacity) {
            if (!pdw_grow_page_table(writer))
                break;
        }
        if (i >= writer->pages.capacity)
            break;
        int number = 0, generation = 0;
        document->page_ref(i, &number, &generation);
        writer->pages.numbers[i] = number - writer->existing.base;
        writer->pages.count = i;
        pdw_next_page_parent(writer);
        if (progress && i == pages / 2)
            *progress = 20;
    }

    if (!update_possible(writer, document))
        writer->io.write = refuse_write;

    // 7. Offsets continue at the old end of the file.
    writer->out.output->flushed = end;
    writer->catalog.catalog_number = writer->existing.catalog_number;
    writer->catalog.info_number = info_number;
    writer->existing.info_number = info_number;
    set_update_changed(writer, 0);
    return writer;
}

int finish_update(PdwContext *writer, ParsedDocument *document)
{
    if (!pdw_context_valid(writer) || !document || !document->is_open())
        return 0;
    if (!update_possible(writer, document))
        return 0;
    if (writer->io.seek)
        writer->io.seek(writer, 0, 2);

    const int base = writer->existing.base;
    // 1. Fonts and colour spaces used by the edits are written here.
    // 2. The new page tree over every page.
    int root = 0;
    if (writer->pages.count > 0)
        root = write_page_tree(writer, document, -1, writer->leaves.numbers, writer->pages.numbers + 1,
                               writer->pages.count);
    // 3. The information object.
    int64_t info_offset = pdw_output_offset(writer);
    pdw_write_info_update(writer);
    // 4. The catalog pointing at the new tree.
    int64_t catalog_offset = 0;
    if (root > 0 && writer->existing.catalog_text) {
        catalog_offset = pdw_output_offset(writer);
        pdw_write_catalog_with_pages(writer, root + base);
    }
    // 5.-7. Cross-reference section, trailer and end of file.
    pdw_write_string(writer, "\r");
    int64_t xref_offset = pdw_output_offset(writer);
    pdw_write_update_xref_trailer(writer, info_offset, catalog_offset);
    char tail[64];
    snprintf(tail, sizeof(tail), "\rstartxref\r\r%lld\r%%%%EOF\r\n", (long long)xref_offset);
    pdw_write_string(writer, tail);
    return pdw_output_ok(writer);
}

int save_update(PdwContext *writer, ParsedDocument *document)
{
    if (!pdw_context_valid(writer))
        return 0;
    int ok = 1;
    if (update_changed(writer))
        ok = finish_update(writer, document);
    if (ok && writer->io.seek)
        writer->io.seek(writer, 0, 2);
    if (ok)
        ok = pdw_output_flush(writer) && pdw_output_ok(writer);
    if (ok && writer->out.stream && fflush(writer->out.stream) != 0) {
        pdw_signal_error(writer, PDW_ERR_IO, "cannot write %s", document ? document->file_name() : "");
        ok = 0;
    }
    pdw_free_document(writer);
    pdw_set_scope(writer, PDW_SCOPE_OBJECT);
    pdw_delete(writer);
    return ok;
}
