// Per-object keys and AES encryption of strings and stream bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hex.h"

#include "support/aes_decrypt.h"
#include "writer/security/md5.h"
#include "writer/security/object_crypt.h"

namespace {

// Checks per-object AES encryption and key derivation against the fixed 16-byte file key kFileKey.
// The helpers encrypt and decrypt run data for a chosen object number and generation through
// pdw_aes_encrypt_object and an independent test decryptor. The vector source passed to the
// encryptor decides the first 16 output bytes: counting_iv makes them repeatable and failing_iv
// makes the call fail. The decryptor is itself checked on a known block first, and both key
// derivations are pinned by known answers.
const unsigned char kFileKey[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                    0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xf0, 0x01};

// Byte i is (i * 31 + 7) truncated to a char, e.g. 7, 38, 69, so the blocks differ from each
// other; because 31 is odd, any 256 consecutive bytes are all distinct.
std::string sample_text(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += (char)(i * 31 + 7);
  return s;
}

std::string encrypt(const std::string& plain, int object_number, int generation,
                    PdwIvSource iv = nullptr, void* user = nullptr) {
  // The buffer is sized for the output, the plaintext is copied to its front, and the call
  // encrypts in place; a successful call fills the whole buffer, so out must equal the predicted
  // size.
  std::vector<unsigned char> buf(pdw_aes_encrypted_size(plain.size()));
  memcpy(buf.data(), plain.data(), plain.size());
  size_t out = 0;
  EXPECT_EQ(pdw_aes_encrypt_object(kFileKey, 16, object_number, generation, buf.data(),
                                   plain.size(), buf.size(), &out, iv, user),
            1);
  EXPECT_EQ(out, buf.size());
  return std::string(buf.begin(), buf.end());
}

// Equal seeds give equal vectors, and with them byte-identical output.
int counting_iv(void* user, unsigned char iv[16]) {
  memset(iv, 0, 16);
  iv[0] = (unsigned char)(*static_cast<int*>(user));
  return 1;
}

// A failed decryption returns a marker text, so the EXPECT_NE checks with a wrong key pass whether
// decryption fails outright or yields other bytes.
std::string decrypt(const std::string& cipher, int object_number, int generation) {
  std::string plain;
  if (!test_decrypt_aes_object(kFileKey, object_number, generation, cipher, &plain))
    return "<undecryptable>";
  return plain;
}

using sheaf_test::to_hex;

int failing_iv(void*, unsigned char*) {
  return 0;
}

// The other tests rely on this decryptor to judge the encryptor, so it is checked first on a fixed
// block with key bytes 0 to 15.
TEST(ObjectAes, TestDecryptorInvertsTheFipsExample) {
  unsigned char key[16], cipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                       0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  for (int i = 0; i < 16; i++) key[i] = (unsigned char)i;
  unsigned char plain[16];
  test_aes128_decrypt_block(key, cipher, plain);
  EXPECT_EQ(to_hex(plain, 16), "00112233445566778899aabbccddeeff");
}

TEST(ObjectAes, SizesAndRoundTrip) {
  const struct {
    size_t plain, cipher;
  } cases[] = {{0, 32}, {15, 32}, {16, 48}, {17, 48}, {1000, 1024}};
  for (const auto& c : cases) {
    EXPECT_EQ(pdw_aes_encrypted_size(c.plain), c.cipher);
    std::string plain = sample_text(c.plain);
    std::string cipher = encrypt(plain, 12, 0);
    ASSERT_EQ(cipher.size(), c.cipher);
    EXPECT_EQ(decrypt(cipher, 12, 0), plain) << c.plain << " bytes";
    // Another object number or generation does not decrypt it.
    EXPECT_NE(decrypt(cipher, 13, 0), plain);
    EXPECT_NE(decrypt(cipher, 12, 1), plain);
  }
}

TEST(ObjectAes, FreshVectorForEveryEncryption) {
  std::string plain = "The same text, twice.";
  std::string a = encrypt(plain, 5, 0), b = encrypt(plain, 5, 0);
  // With no vector source, each call makes a new vector, so the leading 16 bytes differ and so
  // does the whole result.
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a, b);
  EXPECT_EQ(decrypt(a, 5, 0), plain);
  EXPECT_EQ(decrypt(b, 5, 0), plain);
}

TEST(ObjectAes, VectorSeamAndPaddingLayout) {
  int seed = 7;
  std::string empty = encrypt("", 3, 2, counting_iv, &seed);
  ASSERT_EQ(empty.size(), 32u);
  unsigned char iv[16] = {7};
  EXPECT_EQ(memcmp(empty.data(), iv, 16), 0);
  // The one block is sixteen 0x10 bytes under the object key in CBC mode.
  EXPECT_EQ(decrypt(empty, 3, 2), "");
  // A fixed vector makes the result repeatable.
  EXPECT_EQ(encrypt("abc", 3, 2, counting_iv, &seed), encrypt("abc", 3, 2, counting_iv, &seed));
}

TEST(ObjectAes, FailuresLeaveTheDataAlone) {
  unsigned char buf[64];
  memset(buf, 'x', sizeof buf);
  // out starts at 99 and buf is all 'x', so the final checks show that no failure writes either;
  // 16 bytes need 48 of room, which makes 47 one short.
  size_t out = 99;
  // Room short by one byte.
  EXPECT_EQ(pdw_aes_encrypt_object(kFileKey, 16, 1, 0, buf, 16, 47, &out, nullptr, nullptr), 0);
  // A vector that cannot be made is an error, not plaintext.
  EXPECT_EQ(pdw_aes_encrypt_object(kFileKey, 16, 1, 0, buf, 16, 64, &out, failing_iv, nullptr), 0);
  // A file key too short for AES.
  EXPECT_EQ(pdw_aes_encrypt_object(kFileKey, 5, 1, 0, buf, 16, 64, &out, nullptr, nullptr), 0);
  EXPECT_EQ(out, 99u);
  for (unsigned char b : buf) ASSERT_EQ(b, 'x');
}

TEST(ObjectKeys, KnownAnswers) {
  unsigned char key[16];
  ASSERT_EQ(pdw_aes_object_key(kFileKey, 16, 12, 0, key), 1);
  EXPECT_EQ(to_hex(key, 16), "8b7792c660e9056b9bd4c009d8380776");
  ASSERT_EQ(pdw_aes_object_key(kFileKey, 16, 0x012345, 0x0201, key), 1);
  EXPECT_EQ(to_hex(key, 16), "49b66699e2f15aa84f824ee1e91e9770");
  // The RC4 call returns the object key length rather than 1: 10 for a 5-byte file key and 16 for
  // a 16-byte one; file key lengths 0 and 17, and a 5-byte AES key, give 0.
  ASSERT_EQ(pdw_rc4_object_key(kFileKey, 5, 0x012345, 0x0201, key), 10);
  EXPECT_EQ(to_hex(key, 10), "6ee3da1b6614da9b315e");
  ASSERT_EQ(pdw_rc4_object_key(kFileKey, 16, 0x012345, 0x0201, key), 16);
  EXPECT_EQ(to_hex(key, 16), "2ae66c4043a2d323d373a9d946f5aef3");
  EXPECT_EQ(pdw_rc4_object_key(kFileKey, 0, 1, 0, key), 0);
  EXPECT_EQ(pdw_rc4_object_key(kFileKey, 17, 1, 0, key), 0);
  EXPECT_EQ(pdw_aes_object_key(kFileKey, 5, 1, 0, key), 0);
}

}  // namespace
