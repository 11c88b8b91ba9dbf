// The stages of the stream chain, alone and assembled: a chain of the sink
// alone writes the bytes as they are, and deflate -> cipher -> sink writes
// exactly the cipher of what deflate -> sink writes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "support/aes_decrypt.h"
#include "support/inflate.h"
#include "support/memory_doc.h"
#include "writer/core/context.h"
#include "writer/security/rc4.h"

namespace {

const unsigned char kFileKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// Content that compresses, with a few bytes that do not, in pieces of
// different sizes.
std::string sample(size_t n) {
  std::string s;
  uint32_t seed = 7;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += (seed >> 16) % 3 ? std::string("1 0 0 1 72 720 cm 0 0 m 50 50 l S\n")
                          : std::string(1, (char)(seed >> 8));
  }
  s.resize(n);
  return s;
}

// Runs the chain from head over text in pieces of 1, 7, 4096 and the rest;
// gives what reached the output buffer.
std::string run_chain(sheaf_test::MemoryDoc& doc, PdwStage* head, const std::string& text) {
  size_t mark = doc.mark();
  size_t at = 0;
  for (size_t piece : {(size_t)1, (size_t)7, (size_t)4096, text.size()}) {
    size_t n = std::min(piece, text.size() - at);
    EXPECT_EQ(pdw_stage_write(doc.ctx, head, (const unsigned char*)text.data() + at, n), 1);
    at += n;
  }
  EXPECT_EQ(pdw_stage_finish_chain(doc.ctx, head), 1);
  return doc.since(mark);
}

std::string rc4_of(int number, int generation, const std::string& data) {
  unsigned char key[16];
  int n = pdw_rc4_object_key(kFileKey, 16, number, generation, key);
  PdwRc4State rc4;
  pdw_rc4_init(&rc4, (size_t)n, key);
  std::string out(data.size(), '\0');
  pdw_rc4_crypt(&rc4, data.size(), (const unsigned char*)data.data(), (unsigned char*)&out[0]);
  return out;
}

TEST(StreamStages, SinkAloneWritesTheBytes) {
  sheaf_test::MemoryDoc doc;
  PdwStage sink;
  pdw_sink_stage_init(&sink);
  std::string text = sample(10000);
  EXPECT_EQ(run_chain(doc, &sink, text), text);
}

TEST(StreamStages, DeflateThenCipherIsTheCipherOfDeflate) {
  for (size_t size : {(size_t)0, (size_t)100, (size_t)200000}) {
    std::string text = sample(size);
    sheaf_test::MemoryDoc doc;
    pdw_set_encryption(doc.ctx, PDW_ENCRYPTION_RC4, 0, kFileKey, 16);
    PdwStage sink, rc4, deflate;
    pdw_sink_stage_init(&sink);
    ASSERT_EQ(pdw_deflate_stage_init(doc.ctx, &deflate, 6, &sink), 1);
    std::string compressed = run_chain(doc, &deflate, text);
    EXPECT_EQ(inflate_all(compressed), text) << size;

    ASSERT_EQ(pdw_cipher_begin(doc.ctx, 12, 3), 1);
    pdw_rc4_stage_init(doc.ctx, &rc4, &sink);
    ASSERT_EQ(pdw_deflate_stage_init(doc.ctx, &deflate, 6, &rc4), 1);
    EXPECT_EQ(run_chain(doc, &deflate, text), rc4_of(12, 3, compressed)) << size;
  }
}

TEST(StreamStages, AesHoldsTheBodyAndEncryptsItAtTheEnd) {
  std::string text = sample(70000);
  sheaf_test::MemoryDoc doc;
  pdw_set_encryption(doc.ctx, PDW_ENCRYPTION_AES, 0, kFileKey, 16);
  ASSERT_EQ(pdw_cipher_begin(doc.ctx, 5, 0), 1);
  PdwStage sink, aes;
  pdw_sink_stage_init(&sink);
  ASSERT_EQ(pdw_aes_stage_init(doc.ctx, &aes, &sink), 1);
  size_t mark = doc.mark();
  ASSERT_EQ(pdw_stage_write(doc.ctx, &aes, (const unsigned char*)text.data(), text.size()), 1);
  EXPECT_EQ(doc.since(mark), "");  // nothing before the end
  ASSERT_EQ(pdw_stage_finish_chain(doc.ctx, &aes), 1);
  std::string body = doc.since(mark);
  EXPECT_EQ(body.size(), pdw_aes_encrypted_size(text.size()));
  std::string plain;
  ASSERT_TRUE(test_decrypt_aes_object(kFileKey, 5, 0, body, &plain));
  EXPECT_EQ(plain, text);
}

// A chain given up in the middle frees what its stages hold (the sanitizer
// build finds a leak otherwise) and writes nothing more.
TEST(StreamStages, ReleasedChainWritesNothingMore) {
  sheaf_test::MemoryDoc doc;
  pdw_set_encryption(doc.ctx, PDW_ENCRYPTION_AES, 0, kFileKey, 16);
  ASSERT_EQ(pdw_cipher_begin(doc.ctx, 5, 0), 1);
  PdwStage sink, aes, deflate;
  pdw_sink_stage_init(&sink);
  ASSERT_EQ(pdw_aes_stage_init(doc.ctx, &aes, &sink), 1);
  ASSERT_EQ(pdw_deflate_stage_init(doc.ctx, &deflate, 9, &aes), 1);
  size_t mark = doc.mark();
  std::string text = sample(5000);
  ASSERT_EQ(pdw_stage_write(doc.ctx, &deflate, (const unsigned char*)text.data(), text.size()), 1);
  pdw_stage_release_chain(doc.ctx, &deflate);
  EXPECT_EQ(doc.since(mark), "");
  EXPECT_EQ(deflate.state, nullptr);
  EXPECT_EQ(aes.state, nullptr);
}

}  // namespace
