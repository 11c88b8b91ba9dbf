// Known-answer tests of the writer's MD5, RC4 and Rijndael/AES.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hex.h"

#include "writer/security/aes.h"
#include "writer/security/md5.h"
#include "writer/security/rc4.h"

namespace {

// Two hex digits make one byte. An odd trailing digit is dropped because the loop needs i + 1 <
// size, and std::stoi throws on a non-hex pair.
std::vector<unsigned char> from_hex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

using sheaf_test::to_hex;

// Vector overload that forwards to the pointer-and-length to_hex from the support code.
std::string to_hex(const std::vector<unsigned char>& v) {
  return to_hex(v.data(), v.size());
}

struct Md5Case {
  std::string message;
  const char* digest;
};

// The RFC 1321 test suite messages with their digests, from the empty string to 80 digits.
const Md5Case kMd5Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321SuiteWhole) {
  for (const Md5Case& c : kMd5Suite) {
    unsigned char digest[16];
    pdw_md5_digest(c.message.data(), c.message.size(), digest);
    EXPECT_EQ(to_hex(digest, 16), c.digest) << '"' << c.message << '"';
  }
}

TEST(Md5, PiecesGiveTheSameDigestAtEveryBoundary) {
  // Pieces of every size from 1 to 70 bytes over a message that crosses
  // several 64-byte blocks and the 56-byte padding boundary.
  std::string message;
  // Characters 'A' plus i*7 mod 61, codes 65..125; for example i = 9 gives 63 % 61 = 2, which is
  // 'C'. The bytes vary, so a misplaced piece changes the digest.
  for (int i = 0; i < 300; i++) message += (char)('A' + i * 7 % 61);
  unsigned char whole[16];
  pdw_md5_digest(message.data(), message.size(), whole);
  // Sizes up to 70 cover pieces that align with 64-byte blocks and pieces that straddle them or
  // the 56-byte padding point.
  for (size_t piece = 1; piece <= 70; piece++) {
    PdwMd5Context md5;
    pdw_md5_init(&md5);
    for (size_t off = 0; off < message.size(); off += piece)
      pdw_md5_update(&md5, message.data() + off, std::min(piece, message.size() - off));
    unsigned char digest[16];
    pdw_md5_final(digest, &md5);
    EXPECT_EQ(to_hex(digest, 16), to_hex(whole, 16)) << "piece " << piece;
  }
  for (const Md5Case& c : kMd5Suite) {
    PdwMd5Context md5;
    pdw_md5_init(&md5);
    for (char ch : c.message) pdw_md5_update(&md5, &ch, 1);
    // A zero-length update after all the bytes must leave the digest unchanged.
    pdw_md5_update(&md5, "", 0);
    unsigned char digest[16];
    pdw_md5_final(digest, &md5);
    EXPECT_EQ(to_hex(digest, 16), c.digest);
  }
}

TEST(Md5, FinalWipesTheContext) {
  PdwMd5Context md5;
  pdw_md5_init(&md5);
  pdw_md5_update(&md5, "abc", 3);
  unsigned char digest[16];
  pdw_md5_final(digest, &md5);
  PdwMd5Context zero;
  memset(&zero, 0, sizeof zero);
  // Every byte of the context must be zero after final, so no message state remains in it.
  EXPECT_EQ(memcmp(&md5, &zero, sizeof md5), 0);
}

TEST(Rc4, KnownAnswerAndPiecesAndRoundTrip) {
  const unsigned char* key = (const unsigned char*)"Key";
  const unsigned char* text = (const unsigned char*)"Plaintext";
  PdwRc4State rc4;
  unsigned char out[9];
  pdw_rc4_init(&rc4, 3, key);
  pdw_rc4_crypt(&rc4, 9, text, out);
  EXPECT_EQ(to_hex(out, 9), "bbf316e8d940af0ad3");

  // 3 + 5 bytes continue one key stream: the same as 8 at once.
  unsigned char pieces[8];
  // The key schedule is rerun because the earlier call advanced the key stream.
  pdw_rc4_init(&rc4, 3, key);
  pdw_rc4_crypt(&rc4, 3, text, pieces);
  pdw_rc4_crypt(&rc4, 5, text + 3, pieces + 3);
  EXPECT_EQ(to_hex(pieces, 8), to_hex(out, 8));

  // Same buffer in and out, and a second pass restores the text.
  unsigned char buf[9];
  memcpy(buf, text, 9);
  pdw_rc4_init(&rc4, 3, key);
  // Input and output may be the same buffer; the result matches the separate-buffer run.
  pdw_rc4_crypt(&rc4, 9, buf, buf);
  EXPECT_EQ(to_hex(buf, 9), "bbf316e8d940af0ad3");
  pdw_rc4_init(&rc4, 3, key);
  // RC4 XORs the key stream, so a second pass with the same key restores the plaintext.
  pdw_rc4_crypt(&rc4, 9, buf, buf);
  EXPECT_EQ(memcmp(buf, text, 9), 0);

  // Second classic vector: key "Secret", "Attack at dawn".
  unsigned char attack[14];
  pdw_rc4_init(&rc4, 6, (const unsigned char*)"Secret");
  pdw_rc4_crypt(&rc4, 14, (const unsigned char*)"Attack at dawn", attack);
  EXPECT_EQ(to_hex(attack, 14), "45a01f645fc35b383552544b9bf5");
}

struct AesBlockCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The FIPS-197 appendix C examples for 128-, 192- and 256-bit keys with one 16-byte block, plus
// the appendix B example.
TEST(Aes, Fips197ExampleVectors) {
  const AesBlockCase cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      // FIPS-197 appendix B.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  unsigned char zero[32] = {0};
  for (const AesBlockCase& c : cases) {
    std::vector<unsigned char> key = from_hex(c.key), plain = from_hex(c.plain), out(16);
    PdwAesCipher aes;
    // The zero IV is passed only to satisfy set_key; ECB does not use it. Key size and block size
    // are in bytes.
    ASSERT_EQ(aes.set_key(key.data(), zero, (int)key.size(), 16), 1);
    ASSERT_EQ(aes.encrypt(plain.data(), out.data(), 16, PDW_AES_ECB), 1);
    EXPECT_EQ(to_hex(out), c.cipher) << c.key;
    std::vector<unsigned char> single(16);
    // encrypt_block must give the same single block as ECB through encrypt.
    aes.encrypt_block(plain.data(), single.data());
    EXPECT_EQ(to_hex(single), c.cipher);
  }
}

// The NIST SP 800-38A AES-128 key, IV and four-block plaintext.
const char kSpKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kSpIv[] = "000102030405060708090a0b0c0d0e0f";
const char kSpPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(Aes, Sp80038aCbcAndCfbVectors) {
  struct {
    int mode;
    const char* cipher;
  } cases[] = {
      {PDW_AES_CBC,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {PDW_AES_CFB,
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
      {PDW_AES_ECB,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
  };
  std::vector<unsigned char> key = from_hex(kSpKey), iv = from_hex(kSpIv),
                             plain = from_hex(kSpPlain);
  for (const auto& c : cases) {
    // All four blocks at once.
    PdwAesCipher whole;
    ASSERT_EQ(whole.set_key(key.data(), iv.data(), 16, 16), 1);
    std::vector<unsigned char> out(plain.size());
    ASSERT_EQ(whole.encrypt(plain.data(), out.data(), out.size(), c.mode), 1);
    EXPECT_EQ(to_hex(out), c.cipher) << "mode " << c.mode;

    // Block by block, in place: the chain carries over between calls.
    PdwAesCipher pieces;
    ASSERT_EQ(pieces.set_key(key.data(), iv.data(), 16, 16), 1);
    std::vector<unsigned char> buf = plain;
    for (size_t off = 0; off < buf.size(); off += 16)
      ASSERT_EQ(pieces.encrypt(buf.data() + off, buf.data() + off, 16, c.mode), 1);
    EXPECT_EQ(to_hex(buf), c.cipher) << "mode " << c.mode;
  }
}

TEST(Aes, RefusesBadSizesAndLengths) {
  unsigned char key[32] = {1}, iv[32] = {0}, in[48] = {0}, out[48];
  PdwAesCipher aes;
  memset(out, 0xAA, sizeof out);
  // Before any key, encrypt returns 0 and leaves out untouched, as checked next.
  EXPECT_EQ(aes.encrypt(in, out, 16, PDW_AES_ECB), 0);  // no key yet
  EXPECT_EQ(out[0], 0xAA);
  // A 20-byte key and an 8-byte block are refused, and a refused set_key leaves the cipher
  // unready.
  EXPECT_EQ(aes.set_key(key, iv, 20, 16), 0);
  EXPECT_EQ(aes.set_key(key, iv, 16, 8), 0);
  EXPECT_EQ(aes.encrypt(in, out, 16, PDW_AES_ECB), 0);  // still unready
  ASSERT_EQ(aes.set_key(key, iv, 16, 16), 1);
  // CBC lengths of 0 and 15 are not whole 16-byte blocks and are refused without writing out.
  EXPECT_EQ(aes.encrypt(in, out, 0, PDW_AES_CBC), 0);
  EXPECT_EQ(aes.encrypt(in, out, 15, PDW_AES_CBC), 0);
  EXPECT_EQ(out[0], 0xAA);
  // A 32-byte key with a 24-byte block: the block size then decides which lengths are accepted.
  ASSERT_EQ(aes.set_key(key, iv, 32, 24), 1);
  EXPECT_EQ(aes.encrypt(in, out, 32, PDW_AES_ECB), 0);  // not a whole number of 24-byte blocks
  EXPECT_EQ(aes.encrypt(in, out, 48, PDW_AES_ECB), 1);
}

// Textbook Rijndael (SubBytes, ShiftRows, MixColumns, AddRoundKey on a
// 4 x Nb byte state, key schedule of the Rijndael proposal) to check the
// table-driven cipher on the block sizes that have no FIPS vectors.
struct ReferenceRijndael {
  unsigned char sbox[256];
  // GF(2^8) multiplication by shift and add. Each doubling reduces by 0x1b when the top bit falls
  // out. For example, mul(0x57, 0x83) gives 0xc1.
  static unsigned char mul(unsigned char a, unsigned char b) {
    unsigned char p = 0;
    while (b) {
      if (b & 1) p ^= a;
      a = (unsigned char)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
      b >>= 1;
    }
    return p;
  }
  // Builds the S-box from the multiplicative inverse, found by search, with 0 kept as 0. The
  // inverse is XORed with its rotations by 1..4 and then with 0x63. For 1:
  // 0x01^0x02^0x04^0x08^0x10 = 0x1f, and 0x1f^0x63 = 0x7c.
  ReferenceRijndael() {
    for (int x = 0; x < 256; x++) {
      unsigned char inv = 0;
      for (int y = 1; y < 256 && x; y++)
        if (mul((unsigned char)x, (unsigned char)y) == 1) inv = (unsigned char)y;
      unsigned char s = inv;
      for (int i = 1; i <= 4; i++) s ^= (unsigned char)((inv << i) | (inv >> (8 - i)));
      sbox[x] = (unsigned char)(s ^ 0x63);
    }
  }
  std::vector<unsigned char> encrypt(const std::vector<unsigned char>& key,
                                     const std::vector<unsigned char>& in) {
    // Sizes in 32-bit words. Rounds are the larger count plus 6: 16/16 gives 10, 16/24 gives 12,
    // 32/16 gives 14.
    int nk = (int)key.size() / 4, nb = (int)in.size() / 4;
    int nr = std::max(nk, nb) + 6;
    // One nb-word round key is needed for each of the nr + 1 key additions.
    std::vector<std::vector<unsigned char>> w(nb * (nr + 1), std::vector<unsigned char>(4));
    unsigned char rcon = 1;
    for (int i = 0; i < nb * (nr + 1); i++) {
      if (i < nk) {
        for (int b = 0; b < 4; b++) w[i][b] = key[4 * i + b];
        continue;
      }
      std::vector<unsigned char> t = w[i - 1];
      // At each multiple of nk, the previous word is rotated and substituted, then rcon is applied
      // and doubled in the field.
      if (i % nk == 0) {
        t = {sbox[t[1]], sbox[t[2]], sbox[t[3]], sbox[t[0]]};
        t[0] ^= rcon;
        rcon = mul(rcon, 2);
      } else if (nk > 6 && i % nk == 4) {
        for (auto& b : t) b = sbox[b];
      }
      for (int b = 0; b < 4; b++) w[i][b] = (unsigned char)(w[i - nk][b] ^ t[b]);
    }
    const int shifts[3][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 3, 4}};
    // Row shifts by block size: (nb - 4) / 2 maps nb 4, 6, 8 to rows 0, 1, 2, so 32-byte blocks
    // shift rows by 0, 1, 3, 4.
    const int* sh = shifts[(nb - 4) / 2];
    // Column-major: byte 4c + r is row r of column c, which is the order the input bytes arrive
    // in.
    std::vector<unsigned char> s = in;  // s[4 * c + r]
    auto add_key = [&](int round) {
      for (int c = 0; c < nb; c++)
        for (int r = 0; r < 4; r++) s[4 * c + r] ^= w[round * nb + c][r];
    };
    add_key(0);
    for (int round = 1; round <= nr; round++) {
      for (auto& b : s) b = sbox[b];
      std::vector<unsigned char> t = s;
      for (int c = 0; c < nb; c++)
        for (int r = 0; r < 4; r++) s[4 * c + r] = t[4 * ((c + sh[r]) % nb) + r];
      // The last round has no MixColumns step.
      if (round != nr) {
        for (int c = 0; c < nb; c++) {
          // Each column is multiplied by the circulant matrix with rows 2 3 1 1; the old bytes are
          // copied first, so every output uses unmixed input.
          unsigned char *a = &s[4 * c], b0 = a[0], b1 = a[1], b2 = a[2], b3 = a[3];
          a[0] = (unsigned char)(mul(b0, 2) ^ mul(b1, 3) ^ b2 ^ b3);
          a[1] = (unsigned char)(b0 ^ mul(b1, 2) ^ mul(b2, 3) ^ b3);
          a[2] = (unsigned char)(b0 ^ b1 ^ mul(b2, 2) ^ mul(b3, 3));
          a[3] = (unsigned char)(mul(b0, 3) ^ b1 ^ b2 ^ mul(b3, 2));
        }
      }
      add_key(round);
    }
    return s;
  }
};

TEST(Aes, EveryKeyAndBlockSizeMatchesTextbookRijndael) {
  ReferenceRijndael reference;
  // The reference itself must reproduce FIPS-197 C.1.
  EXPECT_EQ(to_hex(reference.encrypt(from_hex("000102030405060708090a0b0c0d0e0f"),
                                     from_hex("00112233445566778899aabbccddeeff"))),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  const int sizes[] = {16, 24, 32};
  unsigned char zero[32] = {0};
  for (int key_size : sizes) {
    for (int block_size : sizes) {
      std::vector<unsigned char> key(key_size), block(block_size), out(block_size);
      // Fixed byte patterns taken mod 256. For key size 16, the key starts 16, 53, 90, so each of
      // the nine size pairs gets its own key and block.
      for (int i = 0; i < key_size; i++) key[i] = (unsigned char)(i * 37 + key_size);
      for (int i = 0; i < block_size; i++) block[i] = (unsigned char)(i * 11 + 3 * block_size);
      PdwAesCipher aes;
      ASSERT_EQ(aes.set_key(key.data(), zero, key_size, block_size), 1);
      // encrypt_block_sized works on the block size given to set_key, here 16, 24 or 32 bytes.
      aes.encrypt_block_sized(block.data(), out.data());
      EXPECT_EQ(to_hex(out), to_hex(reference.encrypt(key, block)))
          << "key " << key_size << " block " << block_size;
    }
  }
}

}  // namespace
