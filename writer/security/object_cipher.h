// Per-object encryption of a writer context: the object's RC4 key in the
// output record, AES over a string or a stream body, and encrypted copies
// of strings. The object number given here already includes the
// object-number base.
#ifndef SHEAF_WRITER_SECURITY_OBJECT_CIPHER_H
#define SHEAF_WRITER_SECURITY_OBJECT_CIPHER_H

#include <stddef.h>
#include <stdint.h>

#include "writer/security/object_crypt.h"

struct PdwContext;

// Keys the output record's RC4 state for the object number and generation
// held in the output record. Result 1, or 0 when the file key is unusable.
int pdw_set_object_key(PdwContext* ctx);

// RC4 over length bytes with the output record's state (input and output
// may be the same buffer); the key stream continues from call to call.
void pdw_crypt_buffer_rc4(PdwContext* ctx, const unsigned char* input, size_t length,
                          unsigned char* output);

// Writes the initialisation vector of one AES string or stream: fresh
// random bytes unless a vector source was set. Result 1, or 0.
int put_aes_iv(PdwContext* ctx, unsigned char iv[16]);

// Sets the vector source of the context (null: fresh random bytes). Tests
// use it to make AES output repeatable.
void pdw_set_aes_iv_source(PdwContext* ctx, PdwIvSource source, void* user);

// Encrypts the first length bytes of data in place for the object: data
// then holds the vector and the padded cipher text. capacity is the room in
// data (at least pdw_aes_encrypted_size(length)); *growth, when given, is
// increased by the bytes added. Result 1, or 0 (data unchanged).
int aes_encrypt_object_data(PdwContext* ctx, unsigned char* data, size_t length, size_t capacity,
                            int32_t object_number, int32_t generation, size_t* growth);

// The bytes encrypted for one object with the document's string
// encryption (AES for kind 3, RC4 otherwise) into a new block from the
// context's allocator (*out, *out_length; the caller frees it with
// pdw_free). The output record's current object becomes this one. Result 1,
// or 0 when the document is not encrypted or encryption failed.
int pdw_encrypt_object_string(PdwContext* ctx, int32_t object_number, int32_t generation,
                              const void* bytes, size_t length, unsigned char** out,
                              size_t* out_length);

#endif  // SHEAF_WRITER_SECURITY_OBJECT_CIPHER_H
