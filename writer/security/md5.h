// MD5 message digest (RFC 1321), used for file keys, object keys and
// document identifiers.
#ifndef SHEAF_WRITER_SECURITY_MD5_H
#define SHEAF_WRITER_SECURITY_MD5_H

#include <cstddef>
#include <cstdint>

struct PdwMd5Context {
  uint32_t state[4];         // A, B, C, D
  uint32_t count[2];         // bits hashed so far, low word first
  unsigned char buffer[64];  // input not yet transformed
};

void pdw_md5_init(PdwMd5Context* md5);
void pdw_md5_update(PdwMd5Context* md5, const void* data, size_t length);
// Writes the 16-byte digest and wipes the context.
void pdw_md5_final(unsigned char digest[16], PdwMd5Context* md5);

// One-shot digest of a whole message.
void pdw_md5_digest(const void* data, size_t length, unsigned char digest[16]);

// Block function and little-endian conversions.
void pdw_md5_transform(uint32_t state[4], const unsigned char block[64]);
void pdw_md5_encode_words(unsigned char* out, const uint32_t* in, size_t bytes);
void pdw_md5_decode_words(uint32_t* out, const unsigned char* in, size_t bytes);

#endif  // SHEAF_WRITER_SECURITY_MD5_H
