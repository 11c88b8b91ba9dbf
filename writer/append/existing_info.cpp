// The information dictionary of the existing file: every entry is kept for
// the update's information object, which replaces it. String values go into
// their slots (or further entries for other keys), decrypted when the file
// is encrypted; values of other kinds (names such as /Trapped /True,
// numbers, references, arrays) are kept as they stand.
#include <string.h>

#include "writer/core/context.h"
#include "writer/pdw_bridge.h"
#include "writer/security/object_crypt.h"
#include "writer/security/rc4.h"
#include "writer/security/standard_security.h"

namespace {

struct InfoSlot {
  const char* key;
  int slot;
  int always_written;  // the update writes the key anew in any case
};

const InfoSlot kInfoSlots[] = {
    {"Title", PDW_INFO_TITLE, 0},
    {"Author", PDW_INFO_AUTHOR, 0},
    {"Subject", PDW_INFO_SUBJECT, 0},
    {"Keywords", PDW_INFO_KEYWORDS, 0},
    {"Creator", PDW_INFO_CREATOR, 0},
    {"Producer", PDW_INFO_PRODUCER, 1},
    {"CreationDate", PDW_INFO_CREATION_DATE, 1},
    {"ModDate", PDW_INFO_MOD_DATE, 1},
};

}  // namespace

namespace {

// The key's name with its #xx escapes decoded into out. Result 1, or 0 for
// an empty name or one that decodes to a NUL.
int decode_key(PdwContext* ctx, const char* key, size_t length, PdwText* out) {
  pdw_text_clear(out);
  for (size_t i = 0; i < length; i++) {
    char c = key[i];
    if (c == '#' && i + 2 < length) {
      c = (char)(pdw_hex_digit_value((unsigned char)key[i + 1]) * 16 +
                 pdw_hex_digit_value((unsigned char)key[i + 2]));
      i += 2;
    }
    if (c == 0 || !pdw_text_append(ctx, out, &c, 1)) return 0;
  }
  return out->length > 0;
}

// RC4 over the bytes with the key of the information object.
void decrypt_info_value(PdwContext* ctx, unsigned char* bytes, size_t length) {
  const PdwEncryptionState* block = &ctx->encryption;
  unsigned char key[16];
  int n = pdw_rc4_object_key(block->key, block->key_length, ctx->existing.info_number,
                             ctx->existing.info_generation, key);
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)n, key);
  pdw_rc4_crypt(&rc4, length, bytes, bytes);
  pdw_wipe(key, sizeof key);
  pdw_wipe(&rc4, sizeof rc4);
}

}  // namespace

int pdw_read_info_entry(PdwContext* ctx, const char* key, size_t key_length, const char* value,
                        const char* value_end) {
  PdwText name, bytes;
  pdw_text_init(&name);
  pdw_text_init(&bytes);
  int kept = 0;
  if (decode_key(ctx, key, key_length, &name)) {
    const InfoSlot* slot = NULL;
    for (const InfoSlot& s : kInfoSlots)
      if (strcmp(s.key, name.data) == 0) slot = &s;
    int is_string = value[0] == '(' || (value[0] == '<' && value[1] != '<');
    if (is_string && pdw_decode_string_value(ctx, value, value_end, &bytes, NULL, NULL)) {
      if (pdw_cipher_enabled(ctx))
        decrypt_info_value(ctx, (unsigned char*)bytes.data, bytes.length);
      const unsigned char* b = (const unsigned char*)bytes.data;
      int utf16 = bytes.length >= 2 && b[0] == 0xFE && b[1] == 0xFF;
      kept = slot ? pdw_set_info(ctx, slot->slot, bytes.data, bytes.length, utf16)
                  : pdw_add_info_entry(ctx, name.data, bytes.data, bytes.length, utf16);
    } else if (!is_string && !(slot && slot->always_written)) {
      kept = pdw_add_info_raw_entry(ctx, name.data, value, (size_t)(value_end - value));
    }
  }
  pdw_text_free(ctx, &name);
  pdw_text_free(ctx, &bytes);
  return kept;
}

int pdw_read_existing_info(PdwContext* ctx, PdwRawFile* file) {
  int32_t number = ctx->existing.info_number;
  if (number <= 0) return 1;
  PdwText dict;
  pdw_text_init(&dict);
  // An information object that cannot be read is replaced by the update's.
  if (pdw_read_raw_object_value(file, number, &dict) && dict.data[0] == '<' &&
      dict.data[1] == '<') {
    const char* p = dict.data + 2;
    PdwSyntaxEntry entry;
    while (pdw_syntax_dict_next(&p, dict.data + dict.length, &entry) == 1)
      pdw_read_info_entry(ctx, entry.key + 1, entry.key_length - 1, entry.value, entry.value_end);
  }
  pdw_text_free(ctx, &dict);
  return 1;
}
