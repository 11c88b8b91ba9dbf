/*
 * Derives per-object RC4 and AES keys by hashing the file key with the object's number and
 * generation, and encrypts a buffer in place. pdw_aes_encrypt_object checks the size, makes the
 * key, gets the vector and keys the cipher, all before it touches the data.
 */
#include "writer/security/object_crypt.h"

#include <cstring>
#include <new>

#include "writer/security/aes.h"
#include "writer/security/md5.h"
#include "writer/security/random.h"

namespace {

const unsigned char kAesSalt[4] = {0x73, 0x41, 0x6c, 0x54};  // "sAlT"

// Writes exactly 5 bytes, so callers reserve file key length + 5 bytes; object 0x012345,
// generation 0 gives 45 23 01 00 00.
void put_object_id(unsigned char* p, int object_number, int generation) {
  uint32_t n = (uint32_t)object_number, g = (uint32_t)generation;
  p[0] = (unsigned char)(n & 0xff);
  p[1] = (unsigned char)((n >> 8) & 0xff);
  p[2] = (unsigned char)((n >> 16) & 0xff);
  p[3] = (unsigned char)(g & 0xff);
  p[4] = (unsigned char)((g >> 8) & 0xff);
}

}  // namespace

// The user pointer is not read; it exists so this function fits PdwIvSource.
int pdw_random_iv(void*, unsigned char iv[16]) {
  return pdw_random_bytes(iv, 16);
}

size_t pdw_aes_encrypted_size(size_t length) {
  size_t padded = (length / 16 + 1) * 16;
  // Sizes within 32 of the size_t maximum give 0, which pdw_aes_encrypt_object treats as failure.
  if (length > (size_t)-1 - 32) return 0;
  return padded + 16;
}

int pdw_rc4_object_key(const unsigned char* file_key, int file_key_length, int object_number,
                       int generation, unsigned char key[16]) {
  if (file_key == nullptr || file_key_length <= 0 || file_key_length > 16) return 0;
  unsigned char input[16 + 5], digest[16];
  memcpy(input, file_key, (size_t)file_key_length);
  put_object_id(input + file_key_length, object_number, generation);
  pdw_md5_digest(input, (size_t)file_key_length + 5, digest);
  // Truncated at 16: a 5-byte file key gives a 10-byte key, and a 16-byte one gives 16.
  int n = file_key_length + 5 < 16 ? file_key_length + 5 : 16;
  memcpy(key, digest, (size_t)n);
  memset(input, 0, sizeof input);
  memset(digest, 0, sizeof digest);
  return n;
}

int pdw_aes_object_key(const unsigned char* file_key, int file_key_length, int object_number,
                       int generation, unsigned char key[16]) {
  // Longer file keys are accepted, but only their first 16 bytes enter the 25-byte input (16 + 5 +
  // 4 salt).
  if (file_key == nullptr || file_key_length < 16) return 0;
  unsigned char input[25];
  memcpy(input, file_key, 16);
  put_object_id(input + 16, object_number, generation);
  memcpy(input + 21, kAesSalt, 4);
  pdw_md5_digest(input, sizeof input, key);
  memset(input, 0, sizeof input);
  return 1;
}

int pdw_aes_encrypt_object(const unsigned char* file_key, int file_key_length, int object_number,
                           int generation, unsigned char* data, size_t length, size_t capacity,
                           size_t* out_length, PdwIvSource iv_source, void* iv_user) {
  size_t total = pdw_aes_encrypted_size(length);
  if (data == nullptr || total == 0 || capacity < total) return 0;
  unsigned char key[16], iv[16];
  if (!pdw_aes_object_key(file_key, file_key_length, object_number, generation, key)) return 0;
  // Every failure path from here on wipes the key before returning.
  if (!(iv_source ? iv_source(iv_user, iv) : pdw_random_iv(nullptr, iv))) {
    memset(key, 0, sizeof key);
    return 0;
  }
  PdwAesCipher* cipher = new (std::nothrow) PdwAesCipher();
  if (cipher == nullptr || !cipher->set_key(key, iv, 16, 16)) {
    delete cipher;
    memset(key, 0, sizeof key);
    return 0;
  }
  memset(key, 0, sizeof key);

  // Make room for the vector, pad, then encrypt block by block in place.
  size_t padded = total - 16;
  unsigned char pad = (unsigned char)(padded - length);
  // The regions overlap, so memmove is needed; the data moves up 16 bytes before the vector
  // overwrites the front.
  memmove(data + 16, data, length);
  // Length 20 gives 32 padded bytes with pad 12; length 32 gives a whole extra block of sixteen
  // 16s.
  memset(data + 16 + length, pad, padded - length);
  memcpy(data, iv, 16);
  cipher->encrypt(data + 16, data + 16, padded, PDW_AES_CBC);
  delete cipher;
  if (out_length) *out_length = total;
  return 1;
}
