// Stream bodies and strings of encrypted documents: RC4 piece by piece as
// deflate produces them, AES over the whole body at its end, and strings
// encrypted for their object.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/aes_decrypt.h"
#include "support/inflate.h"
#include "support/memory_doc.h"
#include "writer/core/context.h"
#include "writer/security/object_cipher.h"
#include "writer/security/rc4.h"

namespace {

// Both the document and decrypt() take their key from this one array with the same key_length, so
// the writer and the reader side of each test agree on the file key.
const unsigned char kFileKey[16] = {0x5a, 0x01, 0x92, 0x33, 0x04, 0xe5, 0x76, 0x17,
                                    0x88, 0xf9, 0x2a, 0x3b, 0x4c, 0x5d, 0x6e, 0x7f};

// An encrypted document kept in memory.
struct EncryptedDoc : sheaf_test::MemoryDoc {
  // Sets the deflate level and the encryption kind and key length on the in-memory document; with
  // deflate level 0 a body reaches the cipher uncompressed.
  EncryptedDoc(int kind, int key_length, int deflate_level) {
    pdw_set_deflate_level(ctx, deflate_level);
    pdw_set_encryption(ctx, kind, 0, kFileKey, key_length);
  }
};

// Decrypts one object's string or body as a reader would.
std::string decrypt(int kind, int key_length, int object_number, int generation,
                    const std::string& data) {
  // AES data goes to the test helper, which gives "<undecryptable>" when it fails, so a broken
  // body shows up as a mismatch and not as a crash.
  if (kind == PDW_ENCRYPTION_AES) {
    std::string plain;
    if (!test_decrypt_aes_object(kFileKey, object_number, generation, data, &plain))
      return "<undecryptable>";
    return plain;
  }
  // Every kind other than AES goes through RC4 here. A fresh state on each call starts the key
  // stream at its beginning, so data must be one whole string or body.
  unsigned char key[16];
  int n = pdw_rc4_object_key(kFileKey, key_length, object_number, generation, key);
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)n, key);
  std::string out(data.size(), '\0');
  pdw_rc4_crypt(&rc4, data.size(), (const unsigned char*)data.data(), (unsigned char*)&out[0]);
  return out;
}

// Uses a fixed-seed linear congruential step, so the content is the same on every run. Three of
// four draws add a line of text and the fourth adds one byte; resize cuts to exactly n, and n = 0
// gives an empty string.
std::string sample_content(size_t n) {
  std::string s;
  uint32_t seed = 99;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += (seed >> 16) % 4 ? std::string("0 0 m 10 10 l S stream\n")
                          : std::string(1, (char)(seed >> 9));
  }
  s.resize(n);
  return s;
}

struct Cipher {
  int kind, key_length;
};
// The two non-AES entries differ only in key length, 5 and 16 bytes.
const Cipher kCiphers[] = {{1, 5}, {1, 16}, {PDW_ENCRYPTION_AES, 16}};

TEST(OutputCipher, CompressedBodiesDecryptAndInflate) {
  for (const Cipher& c : kCiphers) {
    for (size_t size : {(size_t)0, (size_t)40, (size_t)300000}) {
      EncryptedDoc doc(c.kind, c.key_length, 6);
      // Object numbers in the key include the base.
      pdw_set_update_trailer(doc.ctx, 100, 0, 0, 0, 0);
      std::string content = sample_content(size);
      size_t m = doc.mark();
      ASSERT_EQ(pdw_begin_stream_data(doc.ctx, 7, 0), 1);
      // Pieces of many sizes: RC4 runs over each piece of deflate output.
      for (size_t off = 0, step = 1; off < content.size();
           off += step, step = step * 3 % 4097 + 1) {
        // With step = step * 3 % 4097 + 1 the pieces run 1, 4, 13, 40, 121, 364, 1093, 3280, 1647
        // and so on, always from 1 to 4097 bytes; min() trims the last piece to what is left.
        pdw_write_bytes(doc.ctx, content.data() + off, std::min(step, content.size() - off));
      }
      ASSERT_EQ(pdw_end_stream_data(doc.ctx), 1);
      std::string body = doc.since(m);
      if (c.kind == PDW_ENCRYPTION_AES) {
        // An AES body is written whole at the end, so its length is a multiple of the 16-byte
        // block.
        EXPECT_EQ(body.size() % 16, 0u);
      }
      // The key is for object 107: the stream was begun as number 7 on top of base 100. Decryption
      // comes first and inflation second, since deflate output is what was encrypted.
      EXPECT_EQ(inflate_all(decrypt(c.kind, c.key_length, 107, 0, body)), content)
          << "kind " << c.kind << " key " << c.key_length << " size " << size;
      EXPECT_TRUE(pdw_output_ok(doc.ctx));
    }
  }
}

TEST(OutputCipher, UncompressedBodiesAndHexStrings) {
  for (const Cipher& c : kCiphers) {
    EncryptedDoc doc(c.kind, c.key_length, 6);
    std::string content = sample_content(5000);
    PdwStreamSource src;
    pdw_memory_source_init(&src, content.data(), content.size());
    size_t m = doc.mark();
    ASSERT_EQ(pdw_write_stream_body_crypt(doc.ctx, &src, 12, 3), 1);
    EXPECT_EQ(decrypt(c.kind, c.key_length, 12, 3, doc.since(m)), content) << "kind " << c.kind;

    m = doc.mark();
    ASSERT_EQ(pdw_write_encrypted_hex_string(doc.ctx, 4, 0, "Hello (world)"), 1);
    std::string hex = doc.since(m), bytes;
    // Turns pairs of hex digits back into bytes; the i + 1 bound drops an odd trailing digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    EXPECT_EQ(decrypt(c.kind, c.key_length, 4, 0, bytes), "Hello (world)");
    // "Hello (world)" has 13 bytes. RC4 keeps the length, while AES gives a 16-byte vector plus
    // one padded block, 16 + 16 = 32.
    EXPECT_EQ(bytes.size(), c.kind == PDW_ENCRYPTION_AES ? 32u : 13u);
  }
}

TEST(OutputCipher, EveryStringStartsItsOwnKeyStream) {
  for (const Cipher& c : kCiphers) {
    EncryptedDoc doc(c.kind, c.key_length, 6);
    unsigned char *a = nullptr, *b = nullptr;
    size_t na = 0, nb = 0;
    ASSERT_EQ(pdw_encrypt_object_string(doc.ctx, 9, 0, "same text", 9, &a, &na), 1);
    ASSERT_EQ(pdw_encrypt_object_string(doc.ctx, 9, 0, "same text", 9, &b, &nb), 1);
    std::string sa((char*)a, na), sb((char*)b, nb);
    EXPECT_EQ(decrypt(c.kind, c.key_length, 9, 0, sa), "same text");
    EXPECT_EQ(decrypt(c.kind, c.key_length, 9, 0, sb), "same text");
    // RC4 repeats for the same object; AES differs by its fresh vector.
    if (c.kind == PDW_ENCRYPTION_AES) {
      EXPECT_NE(sa, sb);
    } else {
      EXPECT_EQ(sa, sb);
    }
    pdw_free(doc.ctx, a);
    pdw_free(doc.ctx, b);
  }
}

// A vector of sixteen 0x42 bytes makes two AES encryptions of the same text equal, and the output
// starts with the vector, which the a[0] check shows.
int fixed_iv(void*, unsigned char iv[16]) {
  memset(iv, 0x42, 16);
  return 1;
}
// Returning 0 reports that no vector could be had.
int no_iv(void*, unsigned char*) {
  return 0;
}

TEST(OutputCipher, VectorSeamAndFailures) {
  {
    EncryptedDoc doc(PDW_ENCRYPTION_AES, 16, 6);
    pdw_set_aes_iv_source(doc.ctx, fixed_iv, nullptr);
    unsigned char *a = nullptr, *b = nullptr;
    size_t na = 0, nb = 0;
    ASSERT_EQ(pdw_encrypt_object_string(doc.ctx, 9, 0, "text", 4, &a, &na), 1);
    ASSERT_EQ(pdw_encrypt_object_string(doc.ctx, 9, 0, "text", 4, &b, &nb), 1);
    EXPECT_EQ(std::string((char*)a, na), std::string((char*)b, nb));
    EXPECT_EQ(a[0], 0x42);
    pdw_free(doc.ctx, a);
    pdw_free(doc.ctx, b);
  }
  {
    // No vector: the body is not written in the clear; the output fails.
    EncryptedDoc doc(PDW_ENCRYPTION_AES, 16, 0);
    pdw_set_aes_iv_source(doc.ctx, no_iv, nullptr);
    ASSERT_EQ(pdw_begin_stream_data(doc.ctx, 3, 0), 1);
    pdw_write_string(doc.ctx, "SECRET CONTENT");
    // Ending the body fails, and the stream's plain text must not appear in what the output holds.
    EXPECT_EQ(pdw_end_stream_data(doc.ctx), 0);
    EXPECT_FALSE(pdw_output_ok(doc.ctx));
    size_t n = 0;
    const unsigned char* p = pdw_output_data(doc.ctx, &n);
    // The output may give no data at all after the failure, so a null pointer counts as empty.
    std::string left = p ? std::string((const char*)p, n) : std::string();
    EXPECT_EQ(left.find("SECRET"), std::string::npos);
  }
  {
    // A file key too short for its kind fails at the start of the body.
    EncryptedDoc doc(PDW_ENCRYPTION_AES, 5, 6);
    // The AES kind with a 5-byte key is refused when the body begins, before any byte is written.
    EXPECT_EQ(pdw_begin_stream_data(doc.ctx, 3, 0), 0);
    EXPECT_FALSE(pdw_output_ok(doc.ctx));
  }
}

}  // namespace
