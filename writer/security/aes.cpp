/*
 * Rijndael encryption for keys and blocks of 16, 24 or 32 bytes, with CBC, CFB and block-by-block
 * modes over buffers of whole blocks. The S-box and the four T-tables are built at compile time
 * from GF(2^8) arithmetic. set_key must succeed before anything is encrypted: it expands the round
 * keys and loads the chain value. encrypt then walks the buffer one block at a time through
 * encrypt_block_sized, which uses the fixed 16-byte path of encrypt_block or the general Rijndael
 * path. chain_ carries over between calls, so successive calls continue one chain.
 */
#include "writer/security/aes.h"

#include <array>
#include <cstring>

namespace {

// Doubling in GF(2^8): when the top bit falls off, 0x1b is folded in, so 0x80 gives 0x1b.
constexpr uint8_t xtime(uint8_t b) {
  return (uint8_t)((b << 1) ^ ((b & 0x80) ? 0x1b : 0));
}
constexpr uint8_t rotl8(uint8_t b, int n) {
  return (uint8_t)((b << n) | (b >> (8 - n)));
}

// The S-box of FIPS-197, generated from the multiplicative inverse in GF(2^8)
// (walking the powers of 3 and of its inverse together) and the affine map.
constexpr std::array<uint8_t, 256> make_sbox() {
  std::array<uint8_t, 256> box{};
  // p steps through the powers of 3 and q through the powers of its inverse, so q is the inverse
  // of p at each step. Since 3 generates every nonzero byte, the loop visits all 255 of them
  // before p returns to 1.
  uint8_t p = 1, q = 1;
  do {
    p = (uint8_t)(p ^ xtime(p));  // p *= 3
    q = (uint8_t)(q ^ (q << 1));  // q /= 3
    q = (uint8_t)(q ^ (q << 2));
    q = (uint8_t)(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    uint8_t x = (uint8_t)(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4));
    box[p] = (uint8_t)(x ^ 0x63);
  } while (p != 1);
  // 0 has no inverse, and the affine map of 0 is 0x63 alone.
  box[0] = 0x63;
  return box;
}

constexpr std::array<uint8_t, 256> kSbox = make_sbox();

constexpr uint32_t ror8(uint32_t w) {
  return (w >> 8) | (w << 24);
}

// T-tables: SubBytes and MixColumns of one byte in row r of a column.
constexpr std::array<std::array<uint32_t, 256>, 4> make_tables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int i = 0; i < 256; i++) {
    uint8_t s = kSbox[i];
    uint8_t s2 = xtime(s);
    uint8_t s3 = (uint8_t)(s2 ^ s);
    // Packs the MixColumns column (2s, s, s, 3s) for a byte in row 0, with row 0 in the high byte.
    // Tables 1 to 3 rotate it for the byte's row.
    uint32_t w = ((uint32_t)s2 << 24) | ((uint32_t)s << 16) | ((uint32_t)s << 8) | s3;
    t[0][i] = w;
    t[1][i] = ror8(w);
    t[2][i] = ror8(ror8(w));
    t[3][i] = ror8(ror8(ror8(w)));
  }
  return t;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kTe = make_tables();

inline uint32_t load_be(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline void store_be(unsigned char* p, uint32_t w) {
  p[0] = (unsigned char)(w >> 24);
  p[1] = (unsigned char)(w >> 16);
  p[2] = (unsigned char)(w >> 8);
  p[3] = (unsigned char)w;
}

inline uint32_t sub_word(uint32_t w) {
  return ((uint32_t)kSbox[w >> 24] << 24) | ((uint32_t)kSbox[(w >> 16) & 0xff] << 16) |
         ((uint32_t)kSbox[(w >> 8) & 0xff] << 8) | kSbox[w & 0xff];
}

bool valid_size(int n) {
  return n == 16 || n == 24 || n == 32;
}

}  // namespace

// key_ready_ stays 0 until set_key succeeds, and every encrypting method does nothing while it is
// 0.
PdwAesCipher::PdwAesCipher()
    : key_ready_(0),
      round_keys_(),
      key_length_(0),
      block_size_(0),
      rounds_(0),
      initial_chain_(),
      chain_(),
      schedule_() {}

PdwAesCipher::~PdwAesCipher() {
  // Key material does not outlive the cipher.
  memset(round_keys_, 0, sizeof round_keys_);
  memset(schedule_, 0, sizeof schedule_);
}

int PdwAesCipher::set_key(const unsigned char* key, const unsigned char* chain, int key_length,
                          int block_size) {
  // A refused call returns before touching any state, so an earlier key remains usable.
  if (key == nullptr || chain == nullptr || !valid_size(key_length) || !valid_size(block_size))
    return 0;
  int nk = key_length / 4;
  int nb = block_size / 4;
  key_length_ = key_length;
  block_size_ = block_size;
  // For example, a 16-byte key and block give 4 + 6 = 10 rounds. A 32-byte key gives 14, and a
  // 16-byte key with a 24-byte block gives 12.
  rounds_ = (nk > nb ? nk : nb) + 6;
  memcpy(initial_chain_, chain, block_size);
  memcpy(chain_, chain, block_size);

  // Expand key words into rows of nb words; schedule_ holds the last nk
  // words of the expanded key.
  int total = nb * (rounds_ + 1);
  int out = 0;
  for (int i = 0; i < nk; i++) schedule_[i] = load_be(key + 4 * i);
  // The first nk expanded words are the key itself. out / nb picks the round and out % nb the
  // column.
  for (int i = 0; i < nk && out < total; i++, out++) round_keys_[out / nb][out % nb] = schedule_[i];
  uint8_t rcon = 1;
  while (out < total) {
    uint32_t last = schedule_[nk - 1];
    // Each pass starts with RotWord, SubWord and the round constant in the high byte. rcon doubles
    // from 1 to 0x80, then becomes 0x1b.
    schedule_[0] ^= sub_word((last << 8) | (last >> 24)) ^ ((uint32_t)rcon << 24);
    rcon = xtime(rcon);
    for (int j = 1; j < nk; j++) {
      // With 32-byte keys, word 4 of each pass takes an extra SubWord.
      if (nk > 6 && j == 4)
        schedule_[j] ^= sub_word(schedule_[j - 1]);
      else
        schedule_[j] ^= schedule_[j - 1];
    }
    // The last pass may stop part way. For example, a 24-byte key with a 16-byte block needs 52
    // words, which is eight full passes of 6 plus 4.
    for (int j = 0; j < nk && out < total; j++, out++)
      round_keys_[out / nb][out % nb] = schedule_[j];
  }
  key_ready_ = 1;
  return 1;
}

void PdwAesCipher::encrypt_block(const unsigned char* input, unsigned char* output) {
  // Only 16-byte blocks are handled here; for other sizes the output is left as it was.
  if (!key_ready_ || block_size_ != 16) return;
  const auto &t0 = kTe[0], &t1 = kTe[1], &t2 = kTe[2], &t3 = kTe[3];
  uint32_t s0 = load_be(input) ^ round_keys_[0][0];
  uint32_t s1 = load_be(input + 4) ^ round_keys_[0][1];
  uint32_t s2 = load_be(input + 8) ^ round_keys_[0][2];
  uint32_t s3 = load_be(input + 12) ^ round_keys_[0][3];
  // Middle rounds merge SubBytes, ShiftRows and MixColumns: row r of new column c reads old column
  // c + r.
  for (int r = 1; r < rounds_; r++) {
    const uint32_t* k = round_keys_[r];
    uint32_t u0 =
        t0[s0 >> 24] ^ t1[(s1 >> 16) & 0xff] ^ t2[(s2 >> 8) & 0xff] ^ t3[s3 & 0xff] ^ k[0];
    uint32_t u1 =
        t0[s1 >> 24] ^ t1[(s2 >> 16) & 0xff] ^ t2[(s3 >> 8) & 0xff] ^ t3[s0 & 0xff] ^ k[1];
    uint32_t u2 =
        t0[s2 >> 24] ^ t1[(s3 >> 16) & 0xff] ^ t2[(s0 >> 8) & 0xff] ^ t3[s1 & 0xff] ^ k[2];
    uint32_t u3 =
        t0[s3 >> 24] ^ t1[(s0 >> 16) & 0xff] ^ t2[(s1 >> 8) & 0xff] ^ t3[s2 & 0xff] ^ k[3];
    s0 = u0;
    s1 = u1;
    s2 = u2;
    s3 = u3;
  }
  // The final round has no MixColumns, so it uses the plain S-box.
  const uint32_t* k = round_keys_[rounds_];
  uint32_t s[4] = {s0, s1, s2, s3};
  for (int c = 0; c < 4; c++) {
    uint32_t w = ((uint32_t)kSbox[s[c] >> 24] << 24) |
                 ((uint32_t)kSbox[(s[(c + 1) & 3] >> 16) & 0xff] << 16) |
                 ((uint32_t)kSbox[(s[(c + 2) & 3] >> 8) & 0xff] << 8) |
                 kSbox[s[(c + 3) & 3] & 0xff];
    store_be(output + 4 * c, w ^ k[c]);
  }
}

void PdwAesCipher::encrypt_block_sized(const unsigned char* input, unsigned char* output) {
  if (!key_ready_) return;
  if (block_size_ == 16) {
    encrypt_block(input, output);
    return;
  }
  // Rijndael ShiftRows offsets of rows 1, 2, 3: (1, 2, 3) for 6 columns,
  // (1, 3, 4) for 8.
  const int nb = block_size_ / 4;
  const int o1 = 1, o2 = nb == 8 ? 3 : 2, o3 = nb == 8 ? 4 : 3;
  uint32_t s[8], u[8];
  for (int c = 0; c < nb; c++) s[c] = load_be(input + 4 * c) ^ round_keys_[0][c];
  for (int r = 1; r < rounds_; r++) {
    for (int c = 0; c < nb; c++)
      u[c] = kTe[0][s[c] >> 24] ^ kTe[1][(s[(c + o1) % nb] >> 16) & 0xff] ^
             kTe[2][(s[(c + o2) % nb] >> 8) & 0xff] ^ kTe[3][s[(c + o3) % nb] & 0xff] ^
             round_keys_[r][c];
    // The new state goes in only after every column is made, because each column reads old
    // columns.
    memcpy(s, u, sizeof(uint32_t) * nb);
  }
  for (int c = 0; c < nb; c++) {
    uint32_t w = ((uint32_t)kSbox[s[c] >> 24] << 24) |
                 ((uint32_t)kSbox[(s[(c + o1) % nb] >> 16) & 0xff] << 16) |
                 ((uint32_t)kSbox[(s[(c + o2) % nb] >> 8) & 0xff] << 8) |
                 kSbox[s[(c + o3) % nb] & 0xff];
    store_be(output + 4 * c, w ^ round_keys_[rounds_][c]);
  }
}

int PdwAesCipher::encrypt(const unsigned char* input, unsigned char* output, size_t length,
                          int mode) {
  // A length that is zero or not a whole number of blocks is refused with nothing written. For
  // example, 33 bytes with 16-byte blocks is refused.
  if (!key_ready_ || input == nullptr || output == nullptr || length == 0 ||
      length % (size_t)block_size_ != 0)
    return 0;
  const size_t bs = (size_t)block_size_;
  unsigned char block[32];
  for (size_t off = 0; off < length; off += bs) {
    const unsigned char* in = input + off;
    unsigned char* out = output + off;
    // CBC folds the input into the chain, encrypts it, and keeps the ciphertext as the next chain.
    if (mode == PDW_AES_CBC) {
      for (size_t i = 0; i < bs; i++) chain_[i] ^= in[i];
      encrypt_block_sized(chain_, out);
      memcpy(chain_, out, bs);
    } else if (mode == PDW_AES_CFB) {
      // CFB encrypts the chain, XORs the result onto the input, and feeds the ciphertext back as
      // the next chain.
      encrypt_block_sized(chain_, block);
      for (size_t i = 0; i < bs; i++) out[i] = (unsigned char)(block[i] ^ in[i]);
      memcpy(chain_, out, bs);
    } else {
      // Any other mode encrypts each block alone, without a chain.
      encrypt_block_sized(in, out);
    }
  }
  memset(block, 0, sizeof block);
  return 1;
}
