#include "app/document/update_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <Dict.h>
#include <goo/GooString.h>

#include "app/copy/object_text.h"
#include "app/reading/parsed_document.h"
#include "app/copy/serialize_object.h"
#include "app/document/update_page_tree.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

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

// What the callbacks of the update's facts read from. Memory that cannot
// be had in a callback is noted and the callback gives nothing: the
// exception goes on once the writer has returned, never through its code.
struct ParsedSource {
  ParsedDocument* document;
  int* progress;
  bool no_memory;
};

// Runs the body of a callback of the ParsedSource at user: its result, or
// none when memory could not be had (noted).
template <typename Result, typename Body>
Result noting_no_memory(void* user, Result none, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    static_cast<ParsedSource*>(user)->no_memory = true;
    return none;
  }
}

// The catalog as "N G obj " text, kept for the update's new catalog; its
// strings are encrypted for the catalog.
char* catalog_text(PdwContext* writer, void* user, size_t* length) {
  return noting_no_memory<char*>(user, nullptr, [&]() -> char* {
    ParsedDocument* document = static_cast<ParsedSource*>(user)->document;
    const int root = document->root_number();
    const int generation = document->root_generation();
    Object catalog = document->fetch(root, generation);
    if (!catalog.isDict()) return nullptr;
    ObjectText text(writer);
    if (!text.ok()) return nullptr;
    pdw_set_current_object(writer, root, generation);
    int ok = text.appendf("%d %d obj ", root, generation) &&
             serialize_object(document, writer, nullptr, &catalog, &text, 0, 0) &&
             text.append("endobj ");
    if (!ok) return nullptr;
    char* block = static_cast<char*>(pdw_alloc(writer, text.length() + 1));
    if (!block) return nullptr;
    memcpy(block, text.data(), text.length() + 1);
    *length = text.length();
    return block;
  });
}

// The /Count of the catalog's page tree, when it is an integer.
int existing_page_count(ParsedDocument* document, int32_t* count) {
  Object catalog = document->fetch(document->root_number(), document->root_generation());
  if (!catalog.isDict()) return 0;
  Object pages = catalog.dictLookup("Pages");
  if (!pages.isDict()) return 0;
  Object value = pages.dictLookup("Count");
  if (!value.isInt()) return 0;
  *count = value.getInt();
  return 1;
}

// A cross-reference entry of the parsed file, when it is in use.
int old_entry(void* user, int32_t number, int64_t* offset, int32_t* generation) {
  return noting_no_memory(user, 0, [&]() {
    ParsedDocument* document = static_cast<ParsedSource*>(user)->document;
    long long position = 0;
    int entry_generation = 0, type = 0;
    if (!document->entry(number, &position, &entry_generation, &type) ||
        type != ParsedDocument::kEntryInUse)
      return 0;
    *offset = position;
    *generation = entry_generation;
    return 1;
  });
}

// The object number of a page; the progress counter moves on at the middle
// of the page table.
int32_t page_number(void* user, int32_t index) {
  return noting_no_memory<int32_t>(user, 0, [&]() {
    ParsedSource* source = static_cast<ParsedSource*>(user);
    int number = 0, generation = 0;
    source->document->page_ref(index, &number, &generation);
    if (source->progress && index == source->document->page_count() / 2) *source->progress = 20;
    return static_cast<int32_t>(number);
  });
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

namespace {

// Gives up the update begun on writer, if any, and releases the context.
void release_update_context(PdwContext* writer) {
  pdw_abandon_document(writer);
  pdw_delete(writer);
}

}  // namespace

PdwContext* open_update_context(ParsedDocument* document, int* progress) {
  // Released when memory runs out (std::bad_alloc) before it is handed on.
  std::unique_ptr<PdwContext, void (*)(PdwContext*)> held(pdw_new(), release_update_context);
  PdwContext* writer = held.get();
  if (!writer) throw std::bad_alloc();
  if (!document || !document->is_open() || document->read_only()) {
    pdw_reset_document(writer);
    return held.release();
  }
  PdwParsedFile file = {};
  file.stream = document->file_stream();
  file.file_name = document->file_name();
  file.last_number = document->last_entry_number();
  // The last section's offset, as the file gives it, must lie inside the file.
  const long long prev = document->last_xref_offset();
  file.prev_xref = prev > 0 && prev < document->file_size() ? prev : 0;
  file.catalog_number = document->root_number();

  Object* trailer = document->trailer();
  const Object& info_ref = trailer->dictLookupNF("Info");
  file.info_number = info_ref.isRef() ? info_ref.getRefNum() : 0;
  file.info_generation = info_ref.isRef() ? info_ref.getRefGen() : 0;
  Object id = trailer->dictLookup("ID");
  Object first, second;
  if (id.isArray() && id.arrayGetLength() >= 1) {
    first = id.arrayGet(0);
    if (id.arrayGetLength() >= 2) second = id.arrayGet(1);
  }
  const GooString* a = string_of(first);
  const GooString* b = string_of(second);
  if (a) {
    file.id_first = a->c_str();
    file.id_first_length = (size_t)a->getLength();
    file.id_first_literal = first.isString() ? 1 : 0;
  }
  if (b) {
    file.id_second = b->c_str();
    file.id_second_length = (size_t)b->getLength();
  }

  const ParsedEncryption& encryption = document->encryption();
  unsigned char key[32];
  int key_length = 0;
  if (encryption.encrypted) {
    file.encryption_kind =
        encryption.algorithm == ParsedEncryption::kAes128 ? PDW_ENCRYPTION_AES : PDW_ENCRYPTION_RC4;
    const Object& encrypt = trailer->dictLookupNF("Encrypt");
    file.encrypt_number = encrypt.isRef() ? encrypt.getRefNum() : 0;
    if (document->copy_file_key(key, &key_length)) {
      file.file_key = key;
      file.file_key_length = key_length;
    }
  }
  file.page_count_known = existing_page_count(document, &file.page_count);
  file.pages = document->page_count();
  ParsedSource source = {document, progress, false};
  file.user = &source;
  file.entry = old_entry;
  file.page_number = page_number;
  file.catalog_text = catalog_text;
  if (progress) *progress = 19;
  // Everything is appended at the end of the parsed document's own stream.
  pdw_begin_parsed_update(writer, &file);
  if (source.no_memory) throw std::bad_alloc();
  if (file.info_number) {
    Object info = trailer->dictLookup("Info");
    if (info.isDict()) copy_info_values(writer, &info, 0);
  }

  // Nothing is written unless an edit asks for it.
  if (!update_possible(writer, document)) pdw_refuse_output(writer);
  set_update_changed(writer, 0);
  return held.release();
}

int finish_update(PdwContext* writer, ParsedDocument* document) {
  if (!pdw_context_valid(writer) || !document || !document->is_open()) return 0;
  if (!update_possible(writer, document)) return 0;
  PageTreeSource source = {document, false};
  const PdwParsedPages pages = existing_pages(&source);
  const int finished = pdw_finish_parsed_update(writer, &pages);
  return finished && !source.failed ? 1 : 0;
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
  release_update_context(writer);
  return ok;
}
