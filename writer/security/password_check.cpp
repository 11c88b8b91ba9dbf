// Checking a password against the values of an existing encrypted file (ISO
// 32000-1, Algorithms 6 and 7). The work is done on a scratch copy of the
// block; the block itself only receives the file key of a password that
// fits.
#include <string.h>

#include "writer/core/context.h"
#include "writer/security/standard_security.h"

namespace {

// Success: the scratch's file key goes into the block.
void take_key(PdwEncryptionState* block, const PdwEncryptionState* scratch) {
  memset(block->key, 0, sizeof block->key);
  memcpy(block->key, scratch->key, (size_t)block->key_length);
}

// Computes U for the scratch's user password and compares it with the
// scratch's stored U: all 32 bytes for revision 2, the first 16 after.
int user_password_fits(PdwEncryptionState* scratch) {
  unsigned char stored[32];
  memcpy(stored, scratch->user_value, 32);
  int ok = scratch->revision == 2 ? pdw_compute_user_value_r2(scratch)
                                  : pdw_compute_user_value_r3(scratch);
  size_t compared = scratch->revision == 2 ? 32 : 16;
  int fits = ok && memcmp(stored, scratch->user_value, compared) == 0;
  pdw_wipe(stored, sizeof stored);
  return fits;
}

}  // namespace

int pdw_check_user_password(PdwEncryptionState* block) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  PdwEncryptionState scratch = *block;
  int fits = user_password_fits(&scratch);
  if (fits) take_key(block, &scratch);
  pdw_wipe(&scratch, sizeof scratch);
  return fits;
}

int pdw_check_owner_password(PdwEncryptionState* block) {
  if (!pdw_revision_supported(block->revision, block->key_length)) return 0;
  PdwEncryptionState scratch = *block;
  unsigned char padded_user[32];
  int fits = 0;
  // The recovered bytes are the padded user password: padding them again
  // changes nothing, so they serve as a 32-byte password as they are.
  if (pdw_recover_user_password(&scratch, padded_user)) {
    pdw_store_password(&scratch, 1, padded_user, 32);
    fits = user_password_fits(&scratch);
  }
  if (fits) take_key(block, &scratch);
  pdw_wipe(padded_user, sizeof padded_user);
  pdw_wipe(&scratch, sizeof scratch);
  return fits;
}

int pdw_check_password(PdwContext* ctx) {
  if (!pdw_context_valid(ctx)) return 0;
  PdwEncryptionState* block = &ctx->encryption;
  return pdw_check_user_password(block) || pdw_check_owner_password(block);
}
