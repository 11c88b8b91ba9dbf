#include "app/document/update_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <Catalog.h>
#include <Dict.h>
#include <XRef.h>
#include <goo/GooString.h>

#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"
#include "app/copy/serialize_object.h"
#include "app/document/update_page_tree.h"
#include "writer/pdw.h"
#include "writer/update/bridge.h"

namespace {

// Information keys in the order they are read, with the writer's slot.
struct InfoKey {
  const char* key;
  int slot;
};

const InfoKey kInfoKeys[] = {
    {"Title", PDW_INFO_TITLE},
    {"Author", PDW_INFO_AUTHOR},
    {"Subject", PDW_INFO_SUBJECT},
    {"Keywords", PDW_INFO_KEYWORDS},
    {"Creator", PDW_INFO_CREATOR},
    {"Producer", PDW_INFO_PRODUCER},
    {"CreationDate", PDW_INFO_CREATION_DATE},
    {"ModDate", PDW_INFO_MOD_DATE},
    {"Trapped", PDW_INFO_TRAPPED},
};

const GooString* string_of(const Object& value) {
  if (value.isString()) return value.getString();
  if (value.isHexString()) return value.getHexString();
  return nullptr;
}

// The catalog as "N G obj " text, kept for the update's new catalog.
void store_catalog_text(PdwContext* writer, ParsedDocument* document) {
  const int root = document->root_number();
  const int generation = document->root_generation();
  Object catalog = document->fetch(root, generation);
  if (!catalog.isDict()) return;
  {
    ObjectText text(writer);
    if (!text.ok()) return;
    pdw_set_current_object(writer, root, generation);
    int ok = text.appendf("%d %d obj ", root, generation) &&
             serialize_object(document, writer, nullptr, &catalog, &text, 0, 0) &&
             text.append("endobj ");
    if (ok) pdw_set_existing_catalog_text(writer, text.data(), text.length());
  }

  Object pages = catalog.dictLookup("Pages");
  if (pages.isDict()) {
    Object count = pages.dictLookup("Count");
    if (count.isInt()) pdw_set_existing_page_count(writer, count.getInt());
  }
}

// Whether an update can be appended at all: the file must have been opened
// for writing, and the update must be able to repeat the file's encryption:
// the writer has no AES-256 cipher, and the trailer names /Encrypt by
// reference only. Reports why not.
int update_possible(PdwContext* writer, ParsedDocument* document) {
  if (!document->writable() || !pdw_output_stream_is(writer, document->file_stream())) {
    pdw_signal_error(writer, PDW_ERR_IO, "%s was opened for reading only", document->file_name());
    return 0;
  }
  const ParsedEncryption& encryption = document->encryption();
  if (encryption.encrypted &&
      (encryption.algorithm == ParsedEncryption::kAes256 || !pdw_encryption_repeatable(writer))) {
    pdw_signal_error(writer, PDW_ERR_STATE, "the encryption of %s cannot be written",
                     document->file_name());
    return 0;
  }
  return 1;
}

// The raw bytes of the /Info string under key; null when it is not a string.
// A byte text ends at a NUL; a UTF-16 text (FE FF first) is kept whole.
const GooString* info_bytes(Object* info, const char* key, Object* holder, size_t* length,
                            int* utf16) {
  if (!info || !info->isDict()) return nullptr;
  *holder = info->dictLookup(key);
  const GooString* string = string_of(*holder);
  if (!string) return nullptr;
  const unsigned char* bytes = (const unsigned char*)string->c_str();
  *length = (size_t)string->getLength();
  *utf16 = *length >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
  if (!*utf16) {
    const void* nul = memchr(bytes, 0, *length);
    if (nul) *length = (size_t)((const unsigned char*)nul - bytes);
  }
  return string;
}

}  // namespace

char* read_info_string(PdwContext* writer, Object* info, const char* key) {
  if (!pdw_context_valid(writer)) return nullptr;
  Object holder;
  size_t length = 0;
  int utf16 = 0;
  const GooString* string = info_bytes(info, key, &holder, &length, &utf16);
  if (!string) return nullptr;
  char* block = (char*)pdw_alloc_zeroed(writer, length + 10, " ");
  if (!block) return nullptr;
  if (utf16) {
    // A 4-byte length (least significant byte first), then the bytes.
    uint32_t n = (uint32_t)length;
    for (int i = 0; i < 4; ++i) block[i] = (char)((n >> (8 * i)) & 0xff);
    memcpy(block + 4, string->c_str(), length);
  } else {
    memcpy(block, string->c_str(), length);
  }
  return block;
}

int copy_info_value(PdwContext* writer, Object* info, const char* key, int slot) {
  if (!pdw_context_valid(writer)) return 0;
  Object holder;
  size_t length = 0;
  int utf16 = 0;
  const GooString* string = info_bytes(info, key, &holder, &length, &utf16);
  if (!string) return 0;
  return pdw_set_info(writer, slot, string->c_str(), length, utf16);
}

void copy_info_values(PdwContext* writer, Object* info, int only_missing) {
  if (!pdw_context_valid(writer)) return;
  for (const InfoKey& k : kInfoKeys) {
    if (only_missing && pdw_info_is_set(writer, k.slot)) continue;
    copy_info_value(writer, info, k.key, k.slot);
  }
}

void set_update_changed(PdwContext* writer, int changed) {
  pdw_set_update_changed(writer, changed);
}

int update_changed(const PdwContext* writer) {
  return pdw_update_changed(writer);
}

PdwContext* open_update_context(ParsedDocument* document, int* progress) {
  PdwContext* writer = pdw_new();
  if (!writer) return nullptr;
  if (!document || !document->is_open() || document->read_only()) {
    pdw_reset_document(writer);
    return writer;
  }

  // 1. The parsed document's own stream; everything is appended at its end.
  if (!pdw_begin_update(writer, document->file_stream(), PDW_WRITING_NEW_FILE)) {
    pdw_reset_document(writer);
    pdw_refuse_output(writer);
  }
  pdw_set_output_name(writer, document->file_name());

  // 2. The old cross-reference entries, recorded without marking them changed.
  const int last = document->last_entry_number();
  for (int number = 0; number <= last; ++number) {
    long long offset = 0;
    int generation = 0, type = 0;
    if (document->entry(number, &offset, &generation, &type) && type == ParsedDocument::kEntryInUse)
      pdw_set_old_object_entry(writer, number, offset, generation, PDW_OLD_ENTRY_RECORD);
  }

  // 3. Encryption.
  Object* trailer = document->trailer();
  const ParsedEncryption& encryption = document->encryption();
  if (encryption.encrypted) {
    const int kind =
        encryption.algorithm == ParsedEncryption::kAes128 ? PDW_ENCRYPTION_AES : PDW_ENCRYPTION_RC4;
    const Object& encrypt = trailer->dictLookupNF("Encrypt");
    const int encrypt_number = encrypt.isRef() ? encrypt.getRefNum() : 0;
    unsigned char key[32];
    int key_length = 0;
    if (document->copy_file_key(key, &key_length))
      pdw_set_encryption(writer, kind, encrypt_number, key, key_length);
    else
      pdw_set_encryption(writer, kind, encrypt_number, nullptr, 0);
  }

  // 4. Numbering, catalog, information, identifier, previous section.
  const Object& info_ref = trailer->dictLookupNF("Info");
  const int info_number = info_ref.isRef() ? info_ref.getRefNum() : 0;
  const int info_generation = info_ref.isRef() ? info_ref.getRefGen() : 0;
  const long long prev = document->last_xref_offset() > 0 ? document->last_xref_offset() : 0;
  pdw_set_update_trailer(writer, last, prev, document->root_number(), info_number, info_generation);
  pdw_set_catalog_number(writer, document->root_number());
  Object id = trailer->dictLookup("ID");
  if (id.isArray() && id.arrayGetLength() >= 1) {
    Object first = id.arrayGet(0);
    Object second = id.arrayGetLength() >= 2 ? id.arrayGet(1) : Object(objNull);
    const GooString* a = string_of(first);
    const GooString* b = string_of(second);
    if (a) {
      pdw_set_existing_id(writer, a->c_str(), (size_t)a->getLength(), first.isString() ? 1 : 0,
                          b ? b->c_str() : nullptr, b ? (size_t)b->getLength() : 0);
      pdw_set_encryption_id(writer, 0, a->c_str(), (size_t)a->getLength());
    }
    if (b) pdw_set_encryption_id(writer, 1, b->c_str(), (size_t)b->getLength());
  }
  if (info_number) {
    Object info = trailer->dictLookup("Info");
    if (info.isDict()) copy_info_values(writer, &info, 0);
  }

  // 5. The catalog's text and the existing page count.
  store_catalog_text(writer, document);

  // 6. The page table, every page counted into its leaf.
  if (progress) *progress = 19;
  const int pages = document->page_count();
  for (int i = 1; i <= pages; ++i) {
    int number = 0, generation = 0;
    document->page_ref(i, &number, &generation);
    if (!pdw_append_page(writer, number - last)) break;
    pdw_next_page_parent(writer);
    if (progress && i == pages / 2) *progress = 20;
  }

  // 7. Nothing is written unless an edit asks for it.
  if (!update_possible(writer, document)) pdw_refuse_output(writer);
  set_update_changed(writer, 0);
  return writer;
}

int finish_update(PdwContext* writer, ParsedDocument* document) {
  if (!pdw_context_valid(writer) || !document || !document->is_open()) return 0;
  if (!update_possible(writer, document)) return 0;
  pdw_seek_output_end(writer);

  const int base = pdw_object_base(writer);
  // 1. What the writer's concerns keep for the end (fonts, colour spaces).
  pdw_write_concerns_at_end(writer);
  // 2. The new page tree over every page.
  // Without the catalog's text nothing could point at a new tree: the old
  // tree and the pages' parents then stay as they are.
  int root = 0;
  int32_t page_count = 0;
  const int32_t* pages = pdw_page_table(writer, &page_count);
  if (page_count > 0 && pdw_has_existing_catalog(writer))
    root = write_page_tree(writer, document, -1, pdw_leaf_table(writer), pages, page_count);
  // 3. The information object.
  int64_t info_offset = pdw_output_offset(writer);
  pdw_write_info_update(writer);
  // 4. The catalog pointing at the new tree.
  int64_t catalog_offset = 0;
  if (root > 0 && pdw_has_existing_catalog(writer)) {
    catalog_offset = pdw_output_offset(writer);
    pdw_write_catalog_with_pages(writer, root + base);
  }
  // 5.-7. Cross-reference section, trailer and end of file.
  pdw_write_string(writer, "\r");
  pdw_write_update_xref_trailer(writer, info_offset, catalog_offset);
  return pdw_output_ok(writer);
}

int save_update(PdwContext* writer, ParsedDocument* document) {
  if (!pdw_context_valid(writer)) return 0;
  int ok = 1;
  if (update_changed(writer)) ok = finish_update(writer, document);
  if (ok) pdw_seek_output_end(writer);
  if (ok) ok = pdw_output_flush(writer) && pdw_output_ok(writer);
  if (ok && !pdw_flush_output_stream(writer)) {
    pdw_signal_error(writer, PDW_ERR_IO, "cannot write %s", document ? document->file_name() : "");
    ok = 0;
  }
  pdw_abandon_document(writer);
  pdw_delete(writer);
  return ok;
}
