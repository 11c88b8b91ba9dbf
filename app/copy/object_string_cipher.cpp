#include "app/copy/object_string_cipher.h"

#include <cstring>

#include "writer/pdw.h"
#include "writer/security/object_crypt.h"
#include "writer/security/rc4.h"

int encrypt_string_for_object(int kind, const unsigned char* file_key, int key_length,
                              int object_number, int generation, const unsigned char* bytes,
                              size_t count, std::vector<unsigned char>* out) {
  out->clear();
  if (kind == 3) {
    size_t room = pdw_aes_encrypted_size(count);
    if (room == 0) return 0;
    out->assign(room, 0);
    if (count > 0) memcpy(out->data(), bytes, count);
    size_t written = 0;
    if (!pdw_aes_encrypt_object(file_key, key_length, object_number, generation, out->data(), count,
                                room, &written, nullptr, nullptr)) {
      out->clear();
      return 0;
    }
    out->resize(written);
    return 1;
  }
  unsigned char key[16];
  int object_key_length = pdw_rc4_object_key(file_key, key_length, object_number, generation, key);
  if (object_key_length <= 0) return 0;
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)object_key_length, key);
  out->assign(count, 0);
  if (count > 0) pdw_rc4_crypt(&rc4, count, bytes, out->data());
  return 1;
}

int encrypt_object_string(PdwContext* writer, const unsigned char* bytes, size_t count,
                          std::vector<unsigned char>* out) {
  out->clear();
  if (!writer || !pdw_context_valid(writer) || writer->encryption.kind == 0) return 0;
  const PdwOutput* output = writer->out.output;
  if (!output) return -1;
  int key_length = writer->encryption.key_length;
  if (key_length < 0 || key_length > (int)sizeof(writer->encryption.key)) return -1;
  return encrypt_string_for_object(writer->encryption.kind, writer->encryption.key, key_length,
                                   output->object_number, output->generation, bytes, count, out)
             ? 1
             : -1;
}
