// The /Encrypt dictionary of a new file: the standard security handler's
// entries for the revision and key length that O, U and the key were made
// for. Its strings are written as they are: the dictionary is never
// encrypted.
#include "writer/core/context.h"
#include "writer/security/standard_security.h"

namespace {

// Begins the dictionary object under a new number, kept for the trailer.
// Result 1, or 0 when the block holds no values to write.
int begin_encrypt_dict(PdwContext* ctx) {
  const PdwEncryptionState* e = &ctx->encryption;
  if (!pdw_revision_supported(e->revision, e->key_length) ||
      (e->kind == PDW_ENCRYPTION_AES && (e->revision != 4 || e->key_length != 16))) {
    pdw_output_fail(ctx, PDW_ERR_STATE, "encryption without the values of its dictionary");
    return 0;
  }
  int32_t number = pdw_begin_object(ctx, 0);
  if (number <= 0) {
    pdw_output_fail(ctx, PDW_ERR_RESOURCE, "no object number for the encryption dictionary");
    return 0;
  }
  ctx->encryption.encrypt_number = number + ctx->existing.base;
  pdw_write_string(ctx, " <</Filter /Standard ");
  return 1;
}

// The entries that both forms end with: /P, /O and /U; then the object's end.
void end_encrypt_dict(PdwContext* ctx) {
  const PdwEncryptionState* e = &ctx->encryption;
  pdw_printf(ctx, "/P %d ", e->permissions);
  pdw_write_string(ctx, "/O<");
  pdw_write_hex_bytes(ctx, e->owner_value, 32);
  pdw_write_string(ctx, "> /U<");
  pdw_write_hex_bytes(ctx, e->user_value, 32);
  pdw_write_string(ctx, "> >> endobj ");
}

}  // namespace

int pdw_write_encrypt_dict_aes(PdwContext* ctx) {
  if (!begin_encrypt_dict(ctx)) return 0;
  pdw_write_string(ctx,
                   "/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/DocOpen/CFM/AESV2>>>>"
                   "/StrF/StdCF/StmF/StdCF ");
  end_encrypt_dict(ctx);
  return 1;
}

int pdw_write_encrypt_dict(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  if (ctx->encryption.kind == PDW_ENCRYPTION_AES) return pdw_write_encrypt_dict_aes(ctx);
  if (!begin_encrypt_dict(ctx)) return 0;
  const PdwEncryptionState* e = &ctx->encryption;
  int32_t bits = e->key_length * 8;
  if (e->revision == 2) {
    pdw_write_string(ctx, "/V 1 /Length 40 /R 2 ");
  } else if (e->revision == 3) {
    pdw_printf(ctx, "/V 2 /Length %d /R 3 ", bits);
  } else {
    // Revision 4 with RC4 (taken over from a source file): the same cipher
    // named through a crypt filter.
    pdw_printf(ctx, "/V 4 /Length %d /R 4 /CF<</StdCF<</Length %d/AuthEvent/DocOpen/CFM/V2>>>>",
               bits, e->key_length);
    pdw_write_string(ctx, "/StrF/StdCF/StmF/StdCF ");
  }
  end_encrypt_dict(ctx);
  return 1;
}
