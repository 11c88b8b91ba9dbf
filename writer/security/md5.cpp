/*
 * Computes MD5 digests in three stages. Init loads the four chaining words and zeroes the bit
 * count. Update appends bytes to a 64-byte buffer and runs the block function on each full block.
 * Final pads the message, appends its 64-bit bit length, writes the state and wipes the context.
 * The encode and decode helpers read and write words little-endian, so the digest does not depend
 * on host byte order.
 */
#include "writer/security/md5.h"

#include <cstring>

namespace {

// n is always one of the step constants below (4 to 23), so both shift counts stay inside 1..31.
inline uint32_t rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}
inline uint32_t f_f(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t f_g(uint32_t x, uint32_t y, uint32_t z) {
  return (x & z) | (y & ~z);
}
inline uint32_t f_h(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}
inline uint32_t f_i(uint32_t x, uint32_t y, uint32_t z) {
  return y ^ (x | ~z);
}

// Adds the round function, one message word and a constant to a, rotates, then adds b. Each call
// in a row of four passes a, b, c, d in a rotated order, so every variable is updated once per
// four steps. It expands to two statements, so it must stand as a full statement and not under an
// unbraced if.
#define PDW_MD5_STEP(f, a, b, c, d, x, s, ac)     \
  (a) += f((b), (c), (d)) + (x) + (uint32_t)(ac); \
  (a) = rotl((a), (s)) + (b)

// One 0x80 byte and 63 zeros; final feeds only the prefix it needs.
const unsigned char kPadding[64] = {0x80};

}  // namespace

void pdw_md5_encode_words(unsigned char* out, const uint32_t* in, size_t bytes) {
  // Only whole words are written: bytes 8 writes in[0] and in[1], low byte first.
  for (size_t i = 0, j = 0; j + 4 <= bytes; i++, j += 4) {
    out[j] = (unsigned char)(in[i] & 0xff);
    out[j + 1] = (unsigned char)((in[i] >> 8) & 0xff);
    out[j + 2] = (unsigned char)((in[i] >> 16) & 0xff);
    out[j + 3] = (unsigned char)((in[i] >> 24) & 0xff);
  }
}

void pdw_md5_decode_words(uint32_t* out, const unsigned char* in, size_t bytes) {
  for (size_t i = 0, j = 0; j + 4 <= bytes; i++, j += 4)
    out[i] = (uint32_t)in[j] | ((uint32_t)in[j + 1] << 8) | ((uint32_t)in[j + 2] << 16) |
             ((uint32_t)in[j + 3] << 24);
}

void pdw_md5_init(PdwMd5Context* md5) {
  md5->count[0] = md5->count[1] = 0;
  md5->state[0] = 0x67452301;
  md5->state[1] = 0xefcdab89;
  md5->state[2] = 0x98badcfe;
  md5->state[3] = 0x10325476;
}

// Runs 64 steps in four rounds of 16, each round with its own function, word order and shifts. It
// then adds the result to the incoming state. x is cleared so message words do not linger on the
// stack.
void pdw_md5_transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
  pdw_md5_decode_words(x, block, 64);

  PDW_MD5_STEP(f_f, a, b, c, d, x[0], 7, 0xd76aa478);
  PDW_MD5_STEP(f_f, d, a, b, c, x[1], 12, 0xe8c7b756);
  PDW_MD5_STEP(f_f, c, d, a, b, x[2], 17, 0x242070db);
  PDW_MD5_STEP(f_f, b, c, d, a, x[3], 22, 0xc1bdceee);
  PDW_MD5_STEP(f_f, a, b, c, d, x[4], 7, 0xf57c0faf);
  PDW_MD5_STEP(f_f, d, a, b, c, x[5], 12, 0x4787c62a);
  PDW_MD5_STEP(f_f, c, d, a, b, x[6], 17, 0xa8304613);
  PDW_MD5_STEP(f_f, b, c, d, a, x[7], 22, 0xfd469501);
  PDW_MD5_STEP(f_f, a, b, c, d, x[8], 7, 0x698098d8);
  PDW_MD5_STEP(f_f, d, a, b, c, x[9], 12, 0x8b44f7af);
  PDW_MD5_STEP(f_f, c, d, a, b, x[10], 17, 0xffff5bb1);
  PDW_MD5_STEP(f_f, b, c, d, a, x[11], 22, 0x895cd7be);
  PDW_MD5_STEP(f_f, a, b, c, d, x[12], 7, 0x6b901122);
  PDW_MD5_STEP(f_f, d, a, b, c, x[13], 12, 0xfd987193);
  PDW_MD5_STEP(f_f, c, d, a, b, x[14], 17, 0xa679438e);
  PDW_MD5_STEP(f_f, b, c, d, a, x[15], 22, 0x49b40821);

  PDW_MD5_STEP(f_g, a, b, c, d, x[1], 5, 0xf61e2562);
  PDW_MD5_STEP(f_g, d, a, b, c, x[6], 9, 0xc040b340);
  PDW_MD5_STEP(f_g, c, d, a, b, x[11], 14, 0x265e5a51);
  PDW_MD5_STEP(f_g, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  PDW_MD5_STEP(f_g, a, b, c, d, x[5], 5, 0xd62f105d);
  PDW_MD5_STEP(f_g, d, a, b, c, x[10], 9, 0x02441453);
  PDW_MD5_STEP(f_g, c, d, a, b, x[15], 14, 0xd8a1e681);
  PDW_MD5_STEP(f_g, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  PDW_MD5_STEP(f_g, a, b, c, d, x[9], 5, 0x21e1cde6);
  PDW_MD5_STEP(f_g, d, a, b, c, x[14], 9, 0xc33707d6);
  PDW_MD5_STEP(f_g, c, d, a, b, x[3], 14, 0xf4d50d87);
  PDW_MD5_STEP(f_g, b, c, d, a, x[8], 20, 0x455a14ed);
  PDW_MD5_STEP(f_g, a, b, c, d, x[13], 5, 0xa9e3e905);
  PDW_MD5_STEP(f_g, d, a, b, c, x[2], 9, 0xfcefa3f8);
  PDW_MD5_STEP(f_g, c, d, a, b, x[7], 14, 0x676f02d9);
  PDW_MD5_STEP(f_g, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  PDW_MD5_STEP(f_h, a, b, c, d, x[5], 4, 0xfffa3942);
  PDW_MD5_STEP(f_h, d, a, b, c, x[8], 11, 0x8771f681);
  PDW_MD5_STEP(f_h, c, d, a, b, x[11], 16, 0x6d9d6122);
  PDW_MD5_STEP(f_h, b, c, d, a, x[14], 23, 0xfde5380c);
  PDW_MD5_STEP(f_h, a, b, c, d, x[1], 4, 0xa4beea44);
  PDW_MD5_STEP(f_h, d, a, b, c, x[4], 11, 0x4bdecfa9);
  PDW_MD5_STEP(f_h, c, d, a, b, x[7], 16, 0xf6bb4b60);
  PDW_MD5_STEP(f_h, b, c, d, a, x[10], 23, 0xbebfbc70);
  PDW_MD5_STEP(f_h, a, b, c, d, x[13], 4, 0x289b7ec6);
  PDW_MD5_STEP(f_h, d, a, b, c, x[0], 11, 0xeaa127fa);
  PDW_MD5_STEP(f_h, c, d, a, b, x[3], 16, 0xd4ef3085);
  PDW_MD5_STEP(f_h, b, c, d, a, x[6], 23, 0x04881d05);
  PDW_MD5_STEP(f_h, a, b, c, d, x[9], 4, 0xd9d4d039);
  PDW_MD5_STEP(f_h, d, a, b, c, x[12], 11, 0xe6db99e5);
  PDW_MD5_STEP(f_h, c, d, a, b, x[15], 16, 0x1fa27cf8);
  PDW_MD5_STEP(f_h, b, c, d, a, x[2], 23, 0xc4ac5665);

  PDW_MD5_STEP(f_i, a, b, c, d, x[0], 6, 0xf4292244);
  PDW_MD5_STEP(f_i, d, a, b, c, x[7], 10, 0x432aff97);
  PDW_MD5_STEP(f_i, c, d, a, b, x[14], 15, 0xab9423a7);
  PDW_MD5_STEP(f_i, b, c, d, a, x[5], 21, 0xfc93a039);
  PDW_MD5_STEP(f_i, a, b, c, d, x[12], 6, 0x655b59c3);
  PDW_MD5_STEP(f_i, d, a, b, c, x[3], 10, 0x8f0ccc92);
  PDW_MD5_STEP(f_i, c, d, a, b, x[10], 15, 0xffeff47d);
  PDW_MD5_STEP(f_i, b, c, d, a, x[1], 21, 0x85845dd1);
  PDW_MD5_STEP(f_i, a, b, c, d, x[8], 6, 0x6fa87e4f);
  PDW_MD5_STEP(f_i, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  PDW_MD5_STEP(f_i, c, d, a, b, x[6], 15, 0xa3014314);
  PDW_MD5_STEP(f_i, b, c, d, a, x[13], 21, 0x4e0811a1);
  PDW_MD5_STEP(f_i, a, b, c, d, x[4], 6, 0xf7537e82);
  PDW_MD5_STEP(f_i, d, a, b, c, x[11], 10, 0xbd3af235);
  PDW_MD5_STEP(f_i, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  PDW_MD5_STEP(f_i, b, c, d, a, x[9], 21, 0xeb86d391);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  memset(x, 0, sizeof x);
}

void pdw_md5_update(PdwMd5Context* md5, const void* data, size_t length) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  // Bytes already waiting in the buffer, from the bit count: after 100 bytes the count is 800, 800
  // >> 3 = 100, and 100 & 63 = 36.
  size_t index = (md5->count[0] >> 3) & 0x3f;

  // 64-bit bit count, low word first; the count wraps like the digest's own.
  uint64_t bits = ((uint64_t)md5->count[1] << 32) | md5->count[0];
  bits += (uint64_t)length << 3;
  md5->count[0] = (uint32_t)bits;
  md5->count[1] = (uint32_t)(bits >> 32);

  // With index 36 and length 100, room is 28. Those 28 bytes complete the buffer, which is
  // transformed. in[28..91] is taken directly as one block, since 28 + 63 < 100. The loop stops
  // with i = 92.
  size_t room = 64 - index;
  size_t i = 0;
  if (length >= room) {
    memcpy(md5->buffer + index, in, room);
    pdw_md5_transform(md5->state, md5->buffer);
    for (i = room; i + 63 < length; i += 64) pdw_md5_transform(md5->state, in + i);
    index = 0;
  }
  // Leftover bytes, or all of them when length < room and i is still 0, wait in the buffer at
  // index.
  if (length > i) memcpy(md5->buffer + index, in + i, length - i);
}

void pdw_md5_final(unsigned char digest[16], PdwMd5Context* md5) {
  unsigned char bits[8];
  // The length is captured before padding, because the padding updates change count.
  pdw_md5_encode_words(bits, md5->count, 8);
  size_t index = (md5->count[0] >> 3) & 0x3f;
  // Brings the buffered length to 56 mod 64 so the 8 length bytes close a block. At least one byte
  // is always added: index 0 pads 56, index 55 pads 1, and index 56 pads a further 64.
  size_t pad = index < 56 ? 56 - index : 120 - index;
  pdw_md5_update(md5, kPadding, pad);
  pdw_md5_update(md5, bits, 8);
  pdw_md5_encode_words(digest, md5->state, 16);
  // Wiping means the context must be re-initialised before it is reused.
  memset(md5, 0, sizeof *md5);
}

// Init, a single update and final on a stack context, which final wipes.
void pdw_md5_digest(const void* data, size_t length, unsigned char digest[16]) {
  PdwMd5Context md5;
  pdw_md5_init(&md5);
  pdw_md5_update(&md5, data, length);
  pdw_md5_final(digest, &md5);
}
