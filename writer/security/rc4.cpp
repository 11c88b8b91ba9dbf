/*
 * Implements the RC4 key schedule and key stream. The permutation and the two indices live in
 * PdwRc4State, so init must run before crypt. Each crypt call resumes where the last one stopped.
 */
#include "writer/security/rc4.h"

void pdw_rc4_init(PdwRc4State* rc4, size_t key_length, const unsigned char* key) {
  for (uint32_t i = 0; i < 256; i++) rc4->s[i] = i;
  rc4->x = rc4->y = 0;
  // The indices are already zero, so an empty or null key yields a usable identity state.
  if (key_length == 0 || key == nullptr) return;
  uint32_t j = 0;
  for (uint32_t i = 0; i < 256; i++) {
    // The key repeats cyclically over the 256 steps; a 5-byte key is used about 51 times.
    j = (j + rc4->s[i] + key[i % key_length]) & 0xff;
    uint32_t t = rc4->s[i];
    rc4->s[i] = rc4->s[j];
    rc4->s[j] = t;
  }
}

void pdw_rc4_crypt(PdwRc4State* rc4, size_t length, const unsigned char* input,
                   unsigned char* output) {
  uint32_t x = rc4->x, y = rc4->y;
  uint32_t* s = rc4->s;
  for (size_t n = 0; n < length; n++) {
    x = (x + 1) & 0xff;
    uint32_t sx = s[x];
    y = (y + sx) & 0xff;
    uint32_t sy = s[y];
    s[x] = sy;
    s[y] = sx;
    output[n] = (unsigned char)(input[n] ^ s[(sx + sy) & 0xff]);
  }
  // Saving the indices back lets the next call continue the same key stream.
  rc4->x = x;
  rc4->y = y;
}
