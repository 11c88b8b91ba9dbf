/*
 * Decrypts AES-128 to check the writer's ciphertext. S-box tables, built once, feed the one-block
 * decryptor. The CBC routine runs that decryptor over each block. The object routine first derives
 * a per-object key with MD5, then calls the CBC routine.
 */
#include "support/aes_decrypt.h"

#include <cstring>

#include "writer/security/md5.h"

namespace {

// GF(2^8) product: a is XORed in for each set bit of b and doubled at each step, reduced by 0x1b
// on overflow. For example, mul(0x80, 2) gives 0x1b.
unsigned char mul(unsigned char a, unsigned char b) {
  unsigned char p = 0;
  while (b) {
    if (b & 1) p ^= a;
    a = (unsigned char)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return p;
}

struct Boxes {
  unsigned char sbox[256], inv[256];
  // Each entry is the field inverse, found by search (0 keeps 0), put through the affine step of
  // four rotations and 0x63. So sbox[0] is 0x63, and inv reverses sbox.
  Boxes() {
    for (int x = 0; x < 256; x++) {
      unsigned char i = 0;
      for (int y = 1; y < 256 && x; y++)
        if (mul((unsigned char)x, (unsigned char)y) == 1) i = (unsigned char)y;
      unsigned char s = i;
      for (int k = 1; k <= 4; k++) s ^= (unsigned char)((i << k) | (i >> (8 - k)));
      sbox[x] = (unsigned char)(s ^ 0x63);
    }
    for (int x = 0; x < 256; x++) inv[sbox[x]] = (unsigned char)x;
  }
};

const Boxes& boxes() {
  static Boxes b;
  return b;
}

}  // namespace

void test_aes128_decrypt_block(const unsigned char key[16], const unsigned char in[16],
                               unsigned char out[16]) {
  const Boxes& b = boxes();
  // Holds 11 round keys of 16 bytes; the first word of each key is rotated, substituted and XORed
  // with rcon.
  unsigned char w[176];
  memcpy(w, key, 16);
  unsigned char rcon = 1;
  for (int i = 16; i < 176; i += 4) {
    unsigned char t[4] = {w[i - 4], w[i - 3], w[i - 2], w[i - 1]};
    if (i % 16 == 0) {
      unsigned char t0 = t[0];
      t[0] = (unsigned char)(b.sbox[t[1]] ^ rcon);
      t[1] = b.sbox[t[2]];
      t[2] = b.sbox[t[3]];
      t[3] = b.sbox[t0];
      rcon = mul(rcon, 2);
    }
    for (int k = 0; k < 4; k++) w[i + k] = (unsigned char)(w[i - 16 + k] ^ t[k]);
  }
  unsigned char s[16], t[16];
  // The state is column-major (row r of column c at 4c + r) and is undone from the last round key
  // back to the first.
  for (int i = 0; i < 16; i++) s[i] = (unsigned char)(in[i] ^ w[160 + i]);
  for (int round = 9; round >= 0; round--) {
    // Inverse ShiftRows: row r of column c came from column c - r.
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) t[4 * ((c + r) % 4) + r] = s[4 * c + r];
    for (int i = 0; i < 16; i++) s[i] = (unsigned char)(b.inv[t[i]] ^ w[16 * round + i]);
    if (round == 0) break;
    for (int c = 0; c < 4; c++) {
      unsigned char *a = s + 4 * c, a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
      a[0] = (unsigned char)(mul(a0, 14) ^ mul(a1, 11) ^ mul(a2, 13) ^ mul(a3, 9));
      a[1] = (unsigned char)(mul(a0, 9) ^ mul(a1, 14) ^ mul(a2, 11) ^ mul(a3, 13));
      a[2] = (unsigned char)(mul(a0, 13) ^ mul(a1, 9) ^ mul(a2, 14) ^ mul(a3, 11));
      a[3] = (unsigned char)(mul(a0, 11) ^ mul(a1, 13) ^ mul(a2, 9) ^ mul(a3, 14));
    }
  }
  memcpy(out, s, 16);
}

bool test_aes128_cbc_decrypt(const unsigned char key[16], const std::string& data,
                             std::string* plain) {
  // Needs the 16-byte vector plus at least one block. Each decrypted block is XORed with the
  // ciphertext block before it, or with the vector for the first block.
  if (data.size() < 32 || data.size() % 16 != 0) return false;
  const unsigned char* p = (const unsigned char*)data.data();
  std::string out;
  for (size_t off = 16; off < data.size(); off += 16) {
    unsigned char block[16];
    test_aes128_decrypt_block(key, p + off, block);
    for (int i = 0; i < 16; i++) out += (char)(block[i] ^ p[off - 16 + i]);
  }
  // For example, out ending in five 0x05 bytes loses those five. A last byte of 0 or above 16
  // fails and leaves plain unwritten.
  unsigned char pad = (unsigned char)out.back();
  if (pad < 1 || pad > 16) return false;
  for (size_t i = out.size() - pad; i < out.size(); i++)
    if ((unsigned char)out[i] != pad) return false;
  out.resize(out.size() - pad);
  *plain = out;
  return true;
}

bool test_decrypt_aes_object(const unsigned char file_key[16], int object_number, int generation,
                             const std::string& data, std::string* plain) {
  // The key input is the file key, then the low three bytes of the object number and the low two
  // of the generation, low byte first, then four fixed bytes; all of it is hashed with MD5.
  unsigned char input[25], key[16];
  memcpy(input, file_key, 16);
  input[16] = (unsigned char)object_number;
  input[17] = (unsigned char)(object_number >> 8);
  input[18] = (unsigned char)(object_number >> 16);
  input[19] = (unsigned char)generation;
  input[20] = (unsigned char)(generation >> 8);
  memcpy(input + 21, "sAlT", 4);
  pdw_md5_digest(input, 25, key);
  return test_aes128_cbc_decrypt(key, data, plain);
}
