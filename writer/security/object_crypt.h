// Per-object keys and the per-object AES encryption of strings and stream
// bodies (the AESV2 crypt filter): a 16-byte initialisation vector, then the
// CBC ciphertext of the data padded to whole blocks with 1 to 16 bytes that
// each hold the padding length.
#ifndef SHEAF_WRITER_SECURITY_OBJECT_CRYPT_H
#define SHEAF_WRITER_SECURITY_OBJECT_CRYPT_H

#include <cstddef>
#include <cstdint>

// Supplies the 16-byte initialisation vector of one encrypted string or
// stream; returns 1, or 0 on failure. The default draws fresh random bytes.
typedef int (*PdwIvSource)(void* user, unsigned char iv[16]);

// The default vector source: 16 random bytes from the system.
int pdw_random_iv(void* user, unsigned char iv[16]);

// Size of the AES form of length bytes: vector plus padded ciphertext,
// 16 + 16 * (length / 16 + 1). 0 when that does not fit a size_t.
size_t pdw_aes_encrypted_size(size_t length);

// RC4 key of one object: MD5 of the file key, three bytes of the object
// number and two of the generation (low byte first), cut to
// min(file key length + 5, 16) bytes. Returns the key length written, or 0
// for a file key longer than 16 bytes or empty.
int pdw_rc4_object_key(const unsigned char* file_key, int file_key_length, int object_number,
                       int generation, unsigned char key[16]);

// AES key of one object: as the RC4 key with the salt "sAlT" after the
// generation, all 16 bytes of the digest. The first 16 bytes of the file
// key are used. Returns 1, or 0 for a file key shorter than 16 bytes.
int pdw_aes_object_key(const unsigned char* file_key, int file_key_length, int object_number,
                       int generation, unsigned char key[16]);

// Encrypts the first length bytes of data in place for the given object:
// on success data holds the vector followed by the ciphertext and
// *out_length its size (pdw_aes_encrypted_size). capacity is the room in
// data, which must hold pdw_aes_encrypted_size(length) bytes. A null
// iv_source means pdw_random_iv. Returns 1; 0 when the room is short, the
// key is unusable, the vector cannot be made or the cipher cannot be
// allocated: data is then left as it was, and the caller must not write it
// where cipher text belongs.
int pdw_aes_encrypt_object(const unsigned char* file_key, int file_key_length, int object_number,
                           int generation, unsigned char* data, size_t length, size_t capacity,
                           size_t* out_length, PdwIvSource iv_source, void* iv_user);

#endif  // SHEAF_WRITER_SECURITY_OBJECT_CRYPT_H
