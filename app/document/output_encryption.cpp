// The encryption of a new file: chosen by the caller, or repeated from an
// encrypted source.
#include "app/document/output_encryption.h"

#include "app/reading/parsed_encryption.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

#include <cstdint>
#include <cstring>

namespace {

// Null counts as an empty password, and no more than the first 32 bytes are ever counted, so a
// longer password is cut there.
size_t password_length(const char* password) {
  return password ? strnlen(password, 32) : 0;
}

// The writer's kind for the source's crypt filters, or 0 when they are not
// one cipher for strings and streams that the writer has.
int32_t repeated_kind(const ParsedEncryption& source) {
  // Version 4 names crypt filters: the stream and string filters must be the same method, and that
  // method must agree with the parsed algorithm.
  if (source.version == 4) {
    if (source.stream_method != source.string_method) return 0;
    if (source.stream_method == "AESV2" && source.algorithm == ParsedEncryption::kAes128)
      return PDW_ENCRYPTION_AES;
    if (source.stream_method == "V2" && source.algorithm == ParsedEncryption::kRc4)
      return PDW_ENCRYPTION_RC4;
    return 0;
  }
  // Versions 1 and 2 have no crypt filters, so RC4 is the only cipher they can repeat.
  if ((source.version == 1 || source.version == 2) && source.algorithm == ParsedEncryption::kRc4)
    return PDW_ENCRYPTION_RC4;
  return 0;
}

}  // namespace

int set_output_encryption(PdwContext* writer, int cipher, int flags, const char* owner,
                          const char* user) {
  // Only when all four are zero or null is encryption switched off; a lone password still
  // encrypts.
  if (cipher == 0 && flags == 0 && !owner && !user)
    return pdw_setup_encryption(writer, PDW_ENCRYPTION_NONE, 0, 0, nullptr, 0, nullptr, 0);
  int32_t kind = cipher == 3 ? PDW_ENCRYPTION_AES : PDW_ENCRYPTION_RC4;
  // The key length is in bytes: cipher 1, 5 or 40 gives 5 bytes (40 bits), and any other gives 16.
  // For example, cipher 3 gives AES with a 16-byte key.
  int32_t key_length = cipher == 1 || cipher == 5 || cipher == 40 ? 5 : 16;
  int32_t permissions = 0;
  // With no flags, permissions stays 0 and every permission is withheld.
  if (flags & kAllowPrinting) {
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_PRINT);
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_PRINT_HIGH);
  }
  if (flags & kAllowCopying) {
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_COPY);
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_EXTRACT);
  }
  if (flags & kAllowChanging) {
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_MODIFY);
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_ANNOTATE);
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_FILL_FORMS);
    pdw_add_permission_bit(&permissions, PDW_PERMISSION_ASSEMBLE);
  }
  return pdw_setup_encryption(writer, kind, permissions, key_length, owner, password_length(owner),
                              user, password_length(user));
}

int repeat_source_encryption(PdwContext* writer, const ParsedEncryption& source) {
  if (!source.encrypted || source.filter != "Standard" || !source.encrypt_metadata) return 0;
  // Exactly 32 bytes of each key value are copied below, so shorter values are refused here.
  if (!source.has_p || source.owner_key.size() < 32 || source.user_key.size() < 32) return 0;
  // The key was made with the whole first identifier element; the writer
  // writes 16 bytes.
  if (source.file_id.size() != 16) return 0;
  int32_t kind = repeated_kind(source);
  if (kind == 0) return 0;
  // The range 5..16 bounds the memcpy of the key into repeated.key.
  if (source.key_length < 5 || source.key_length > 16) return 0;
  // /Length is in bits, for example 128 for a 16-byte key; only version 4 with AES may differ.
  if (source.has_length && source.length_bits != source.key_length * 8 &&
      !(source.version == 4 && kind == PDW_ENCRYPTION_AES))
    return 0;

  PdwRepeatedEncryption repeated;
  memset(&repeated, 0, sizeof repeated);
  repeated.kind = kind;
  repeated.revision = source.revision;
  // Going through uint32_t keeps the bit pattern of a negative /P.
  repeated.permissions = static_cast<int32_t>(static_cast<uint32_t>(source.p));
  repeated.key_length = source.key_length;
  memcpy(repeated.key, source.key, static_cast<size_t>(source.key_length));
  memcpy(repeated.owner_value, source.owner_key.data(), 32);
  memcpy(repeated.user_value, source.user_key.data(), 32);
  memcpy(repeated.id, source.file_id.data(), 16);
  int result = pdw_repeat_encryption(writer, &repeated);
  // The struct holds the file key, so it is cleared once the writer has taken it.
  memset(&repeated, 0, sizeof repeated);
  return result;
}
