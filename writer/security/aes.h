// Rijndael forward cipher (AES is its 16-byte-block case) with ECB, CBC and
// full-block CFB modes. Keys and blocks of 16, 24 or 32 bytes.
#ifndef SHEAF_WRITER_SECURITY_AES_H
#define SHEAF_WRITER_SECURITY_AES_H

#include <cstddef>
#include <cstdint>

enum { PDW_AES_ECB = 0, PDW_AES_CBC = 1, PDW_AES_CFB = 2 };

class PdwAesCipher {
 public:
  PdwAesCipher();
  virtual ~PdwAesCipher();

  // Expands the key and loads the chain block (block_size bytes). Returns 1,
  // or 0 when a size is not 16, 24 or 32 (the cipher is then left as it was).
  int set_key(const unsigned char* key, const unsigned char* chain, int key_length, int block_size);

  // Encrypts length bytes (a whole number of blocks) in the given mode; any
  // mode other than CBC and CFB is ECB. The chain block carries over from
  // call to call. Input and output may be the same buffer. Returns 1, or 0
  // (writing nothing) when the cipher has no key or the length is 0 or not
  // a whole number of blocks.
  int encrypt(const unsigned char* input, unsigned char* output, size_t length, int mode);

  // One 16-byte block with a 16-byte block size configured.
  void encrypt_block(const unsigned char* input, unsigned char* output);
  // One block of the configured size.
  void encrypt_block_sized(const unsigned char* input, unsigned char* output);

 private:
  unsigned char key_ready_;
  uint32_t round_keys_[15][8];
  int key_length_;
  int block_size_;
  int rounds_;
  unsigned char initial_chain_[32];
  unsigned char chain_[32];
  uint32_t schedule_[8];
};

#endif  // SHEAF_WRITER_SECURITY_AES_H
