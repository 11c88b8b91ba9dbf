// The document information dictionary: the values, their setters, and the
// information object of a new file or of an update, with every value
// encrypted for the object when the document is encrypted.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/core/local_clock.h"
#include "writer/security/object_cipher.h"

namespace {

const char kDefaultProducer[] = "sheaf pdw";

void info_value_free(PdwContext* ctx, PdwInfoValue* value) {
  pdw_free(ctx, value->bytes);
  value->bytes = NULL;
  value->length = 0;
  value->utf16 = 0;
}

// Reports memory that cannot be had for an information value. Result 0.
int no_memory_for_value(PdwContext* ctx) {
  pdw_signal_error(ctx, PDW_ERR_RESOURCE, "no memory for an information value");
  return 0;
}

// Copies length bytes into value, with a NUL after them; a UTF-16 value
// without its byte-order mark gets one. Result 1, or 0 (reported) when
// memory for the copy cannot be had.
int info_value_copy(PdwContext* ctx, PdwInfoValue* value, const void* bytes, size_t length,
                    int utf16) {
  const unsigned char* p = (const unsigned char*)bytes;
  int add_mark = utf16 && !(length >= 2 && p[0] == 0xFE && p[1] == 0xFF);
  size_t total = length + (add_mark ? 2 : 0);
  if (total < length || total + 1 < total) return no_memory_for_value(ctx);
  unsigned char* copy = (unsigned char*)pdw_alloc(ctx, total + 1);
  if (!copy) return no_memory_for_value(ctx);
  size_t at = 0;
  if (add_mark) {
    copy[at++] = 0xFE;
    copy[at++] = 0xFF;
  }
  if (length) memcpy(copy + at, p, length);
  copy[total] = 0;
  info_value_free(ctx, value);
  value->bytes = copy;
  value->length = total;
  value->utf16 = utf16 ? 1 : 0;
  return 1;
}

// Values belong to a document: they can be set once one is started.
int info_settable(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  if (pdw_current_scope(ctx) & PDW_SCOPE_OBJECT) {
    pdw_signal_error(ctx, PDW_ERR_STATE, "document information set outside a document");
    return 0;
  }
  return 1;
}

}  // namespace

int pdw_set_info(PdwContext* ctx, int slot, const void* bytes, size_t length, int utf16) {
  if (!info_settable(ctx)) return 0;
  if (slot < 0 || slot >= PDW_INFO_SLOTS) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "information slot %d", slot);
    return 0;
  }
  PdwInfoValue* value = &ctx->info.values[slot];
  if (!bytes) {
    info_value_free(ctx, value);
    return 1;
  }
  return info_value_copy(ctx, value, bytes, length, utf16);
}

int pdw_set_info_text(PdwContext* ctx, int slot, const char* text) {
  return pdw_set_info(ctx, slot, text, text ? strlen(text) : 0, 0);
}

namespace {

// Appends a further entry (raw 1: the value is PDF syntax).
int add_further_entry(PdwContext* ctx, const char* key, const void* bytes, size_t length, int utf16,
                      int raw) {
  if (!info_settable(ctx)) return 0;
  if (!key || !*key || !bytes) {
    pdw_signal_error(ctx, PDW_ERR_RANGE, "information entry without key or value");
    return 0;
  }
  PdwInfoEntry* entry = (PdwInfoEntry*)pdw_alloc(ctx, sizeof(PdwInfoEntry));
  if (!entry) return no_memory_for_value(ctx);
  memset(entry, 0, sizeof *entry);
  size_t key_length = strlen(key);
  entry->key = (char*)pdw_alloc(ctx, key_length + 1);
  if (!entry->key) no_memory_for_value(ctx);
  if (!entry->key || !info_value_copy(ctx, &entry->value, bytes, length, utf16)) {
    pdw_free(ctx, entry->key);
    pdw_free(ctx, entry);
    return 0;
  }
  memcpy(entry->key, key, key_length + 1);
  entry->raw = raw;
  PdwInfoEntry** tail = &ctx->info.further;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  return 1;
}

}  // namespace

int pdw_add_info_entry(PdwContext* ctx, const char* key, const void* bytes, size_t length,
                       int utf16) {
  return add_further_entry(ctx, key, bytes, length, utf16, 0);
}

int pdw_add_info_raw_entry(PdwContext* ctx, const char* key, const void* syntax, size_t length) {
  return add_further_entry(ctx, key, syntax, length, 0, 1);
}

int32_t pdw_info_object_number(const PdwContext* ctx) {
  if (ctx->existing.info_number > 0) return ctx->existing.info_number;
  return ctx->catalog.info_number > 0 ? ctx->catalog.info_number + ctx->existing.base : 0;
}

int32_t pdw_info_object_generation(const PdwContext* ctx) {
  return ctx->existing.info_number > 0 ? ctx->existing.info_generation : 0;
}

namespace {

// "<hex> " of the bytes encrypted for the information object. A value that
// cannot be encrypted fails the output instead of going out in the clear.
void write_encrypted_value(PdwContext* ctx, const unsigned char* bytes, size_t length, int lower) {
  unsigned char* cipher = NULL;
  size_t cipher_length = 0;
  if (!pdw_encrypt_object_string(ctx, pdw_info_object_number(ctx), pdw_info_object_generation(ctx),
                                 bytes, length, &cipher, &cipher_length)) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "cannot encrypt an information value");
    return;
  }
  pdw_write_char(ctx, '<');
  pdw_write_hex_digits(ctx, cipher, cipher_length, lower);
  pdw_write_string(ctx, "> ");
  pdw_free(ctx, cipher);
}

}  // namespace

void pdw_write_info_string(PdwContext* ctx, const char* key, const PdwInfoValue* value) {
  if (!pdw_context_valid(ctx) || !value || !value->bytes) return;
  pdw_write_string(ctx, key);
  if (pdw_cipher_enabled(ctx)) {
    write_encrypted_value(ctx, value->bytes, value->length, value->utf16);
  } else if (value->utf16) {
    pdw_write_char(ctx, '<');
    pdw_write_hex_digits(ctx, value->bytes, value->length, 1);
    pdw_write_string(ctx, "> ");
    pdw_id_digest_feed(ctx, value->bytes, value->length);
  } else {
    pdw_write_literal_string(ctx, value->bytes, value->length);
    pdw_write_char(ctx, ' ');
    pdw_id_digest_feed(ctx, value->bytes, value->length + 1);  // with its NUL
  }
}

size_t pdw_format_local_date(char* out, size_t capacity) {
  PdwLocalTime now;
  pdw_local_time(&now);
  char sign = now.utc_offset < 0 ? '-' : '+';
  long minutes = labs(now.utc_offset) / 60;
  int n = snprintf(out, capacity, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", now.year, now.month,
                   now.day, now.hour, now.minute, now.second, sign, minutes / 60, minutes % 60);
  return n < 0 ? 0 : (size_t)n;
}

void pdw_write_date_value(PdwContext* ctx, const PdwInfoValue* date, int which) {
  if (!pdw_context_valid(ctx) || (which != 0 && which != 1)) return;
  char now[48];
  const unsigned char* bytes;
  size_t length;
  int utf16 = 0;
  if (date && date->bytes) {
    bytes = date->bytes;
    length = date->length;
    utf16 = date->utf16;
  } else {
    length = pdw_format_local_date(now, sizeof now);
    bytes = (const unsigned char*)now;
  }
  pdw_write_string(ctx, which == 0 ? "/CreationDate " : "/ModDate ");
  if (pdw_cipher_enabled(ctx)) {
    write_encrypted_value(ctx, bytes, length, utf16);
  } else {
    // Through the literal-string writer: a date read from a file may hold
    // any byte, parentheses included.
    pdw_write_literal_string(ctx, bytes, length);
    pdw_write_char(ctx, ' ');
  }
}

namespace {

// One further entry: key, value, CR. The value "Trapped" takes is a name.
void write_info_entry(PdwContext* ctx, const PdwInfoEntry* entry) {
  pdw_write_char(ctx, '/');
  pdw_write_name_escaped(ctx, entry->key, strlen(entry->key));
  pdw_write_char(ctx, ' ');
  const PdwInfoValue* value = &entry->value;
  if (entry->raw) {
    pdw_write_bytes(ctx, value->bytes, value->length);
    pdw_write_char(ctx, ' ');
  } else if (strcmp(entry->key, "Trapped") == 0) {
    pdw_write_char(ctx, '/');
    pdw_write_name_escaped(ctx, value->bytes, value->length);
    pdw_write_char(ctx, ' ');
  } else if (pdw_cipher_enabled(ctx)) {
    write_encrypted_value(ctx, value->bytes, value->length, value->utf16);
  } else {
    pdw_write_literal_string(ctx, value->bytes, value->length);
    pdw_write_char(ctx, ' ');
  }
  pdw_write_char(ctx, '\r');
  pdw_id_digest_feed(ctx, value->bytes, value->utf16 ? value->length : value->length + 1);
}

// The object header: in an update the existing information object is
// written again under its own number and generation; otherwise a new object.
void begin_info_object(PdwContext* ctx, int update) {
  if (update && ctx->existing.info_number > 0) {
    pdw_printf(ctx, "%d %d obj ", ctx->existing.info_number, ctx->existing.info_generation);
    return;
  }
  ctx->catalog.info_number = pdw_begin_object(ctx, ctx->catalog.info_number);
}

void write_info_object(PdwContext* ctx, int update) {
  begin_info_object(ctx, update);
  if (!pdw_info_object_number(ctx)) return;
  const PdwInfoValue* values = ctx->info.values;
  pdw_write_string(ctx, " <<");
  pdw_write_info_string(ctx, "/Title ", &values[PDW_INFO_TITLE]);
  pdw_write_info_string(ctx, "/Author ", &values[PDW_INFO_AUTHOR]);
  pdw_write_info_string(ctx, "/Subject ", &values[PDW_INFO_SUBJECT]);
  pdw_write_info_string(ctx, "/Keywords ", &values[PDW_INFO_KEYWORDS]);
  pdw_write_info_string(ctx, "/Creator ", &values[PDW_INFO_CREATOR]);
  if (values[PDW_INFO_PRODUCER].bytes) {
    pdw_write_info_string(ctx, "/Producer ", &values[PDW_INFO_PRODUCER]);
  } else {
    PdwInfoValue producer = {(unsigned char*)kDefaultProducer, sizeof kDefaultProducer - 1, 0};
    pdw_write_info_string(ctx, "/Producer ", &producer);
  }
  for (const PdwInfoEntry* entry = ctx->info.further; entry; entry = entry->next)
    write_info_entry(ctx, entry);
  pdw_write_date_value(ctx, &values[PDW_INFO_CREATION_DATE], 0);
  pdw_write_date_value(ctx, NULL, 1);
  pdw_write_string(ctx, ">> endobj ");
}

}  // namespace

void pdw_write_info(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  write_info_object(ctx, ctx->writing_mode == PDW_WRITING_APPENDED_UPDATE);
}

void pdw_write_info_update(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  write_info_object(ctx, 1);
}

namespace {

void free_info_values(PdwContext* ctx) {
  for (int i = 0; i < PDW_INFO_SLOTS; i++) info_value_free(ctx, &ctx->info.values[i]);
  PdwInfoEntry* entry = ctx->info.further;
  while (entry) {
    PdwInfoEntry* next = entry->next;
    pdw_free(ctx, entry->key);
    info_value_free(ctx, &entry->value);
    pdw_free(ctx, entry);
    entry = next;
  }
  ctx->info.further = NULL;
}

}  // namespace

// Values of an earlier document were freed at its end; anything still
// held is freed here rather than lost.
void pdw_clear_document_info(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  free_info_values(ctx);
  memset(&ctx->info, 0, sizeof ctx->info);
}

void pdw_free_document_info(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return;
  free_info_values(ctx);
}

int pdw_info_is_set(const PdwContext* ctx, int slot) {
  if (!pdw_context_valid(ctx) || slot < 0 || slot >= PDW_INFO_SLOTS) return 0;
  return ctx->info.values[slot].bytes != NULL;
}
