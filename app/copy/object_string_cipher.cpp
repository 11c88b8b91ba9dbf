/*
 * Encrypts a string for the writer's current object and copies the writer's cipher block into a
 * vector that the caller owns.
 */
#include "app/copy/object_string_cipher.h"

#include "app/copy/object_text.h"
#include "writer/pdw.h"
#include "writer/pdw_bridge.h"

int encrypt_object_string(PdwContext* writer, const unsigned char* bytes, size_t count,
                          std::vector<unsigned char>* out) {
  // Emptied first, so a result of 0 or -1 leaves no stale bytes.
  out->clear();
  if (!writer || !pdw_context_valid(writer) || !pdw_cipher_enabled(writer)) return 0;
  unsigned char* block = nullptr;
  size_t length = 0;
  if (!pdw_encrypt_current_object_string(writer, bytes, count, &block, &length)) return -1;
  const WriterBlock held(writer, block);
  out->assign(block, block + length);
  return 1;
}
